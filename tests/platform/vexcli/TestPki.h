/*
 * Encodes small DER structures by hand and drives the openssl command to make throwaway
 * certificates. Constructing a Pki creates a folder and a self-signed root in it, Issue signs
 * further certificates with that root, and the destructor removes the folder, so the paths in a
 * Holder are usable only while the Pki that issued them lives. Attr, GpkiOid and Der nest to build
 * the bytes that Issue writes as a hex extension line. Must turns a failing command into an
 * exception, so a broken step stops the setup at once.
 */
#pragma once
// Test certificates made with the openssl command in a temporary folder: a
// CA, a holder certificate carrying the holder attributes (subject directory
// attributes), its password-protected PKCS#8 key, and a second holder for
// envelopes.
#include "TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace testpki {

// The length takes its shortest form: 5 bytes give 05, 200 give 81 C8, 300 give 82 01 2C. Two
// length bytes are the longest form written, so content must stay below 65536 bytes.
inline std::string Der(unsigned char tag, const std::string& content) {
    std::string out(1, static_cast<char>(tag));
    std::size_t n = content.size();
    if (n < 0x80) {
        out += static_cast<char>(n);
    } else if (n < 0x100) {
        out += '\x81';
        out += static_cast<char>(n);
    } else {
        out += '\x82';
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n & 0xFF);
    }
    return out + content;
}

// OID 2.16.886.1.100.2.<last>.
inline std::string GpkiOid(int last) {
    // Base 128 with the high bit set on the leading byte: 51 becomes 33, 200 becomes 81 48 (hex).
    // Two groups reach up to 16383.
    std::string arc;
    if (last >= 128) arc += static_cast<char>(0x80 | (last >> 7));
    arc += static_cast<char>(last & 0x7F);
    return Der(0x06, std::string("\x60\x86\x76\x01\x64\x02", 6) + arc);
}

// One Attribute with a PrintableString value (or an OID value when oidValue).
inline std::string Attr(int last, const std::string& value, bool oidValue = false) {
    // An OID value must arrive already encoded, for example from GpkiOid; plain text gets its tag
    // and length here.
    std::string v = oidValue ? value : Der(0x13, value);
    return Der(0x30, GpkiOid(last) + Der(0x31, v));
}

inline std::string Hex(const std::string& s) {
    static const char* d = "0123456789ABCDEF";
    std::string h;
    // The unsigned type matters: a byte from 80 (hex) up would otherwise shift to a negative
    // index.
    for (unsigned char c : s) {
        h += d[c >> 4];
        h += d[c & 15];
    }
    return h;
}

inline std::string ReadFile(const std::filesystem::path& p) {
    return vkrtest::ReadAll(p);
}

inline void WriteFile(const std::filesystem::path& p, const std::string& s) {
    vkrtest::WriteAll(p, s);
}

inline int Run(const std::string& cmd) {
    // The result is a wait status and not the plain exit code, so compare it with 0 only.
    return std::system((cmd + " >/dev/null 2>&1").c_str());
}

inline void Must(const std::string& cmd) {
    if (Run(cmd) != 0) throw std::runtime_error("command failed: " + cmd);
}

// KeyPem is unencrypted; Pvk holds the same key encrypted under the Password of the issuing Pki.
struct Holder {
    std::filesystem::path KeyPem, CertPem, CertDer, Pvk;
};

class Pki {
public:
    std::filesystem::path Dir;
    std::filesystem::path CaKey, CaPem, CaDer;
    std::string Password = "secret123";

    explicit Pki(const std::string& tag) {
        Dir = std::filesystem::temp_directory_path() /
              ("vkr-pki-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
        std::filesystem::create_directories(Dir);
        CaKey = Dir / "ca.key";
        CaPem = Dir / "ca.pem";
        CaDer = Dir / "ca.cer";
        Must("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + CaKey.string() + " -out " +
             CaPem.string() + " -subj '/C=TW/O=Test Authority/CN=Test Root CA' -days 3650 -sha256");
        Must("openssl x509 -in " + CaPem.string() + " -outform DER -out " + CaDer.string());
    }
    ~Pki() {
        // With an error_code a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }

    // A holder certificate. attrs is the DER content of the subject directory
    // attributes (empty: no such extension). bits is the key length.
    Holder Issue(const std::string& name, const std::string& subject, const std::string& attrs,
                 int bits = 2048, const std::string& extra = "", const std::string& serial = "") {
        Holder h;
        // Every file is named after name, so a second Issue with the same name overwrites the
        // first.
        h.KeyPem = Dir / (name + ".key");
        h.CertPem = Dir / (name + ".pem");
        h.CertDer = Dir / (name + ".cer");
        h.Pvk = Dir / (name + ".pvk");
        auto csr = Dir / (name + ".csr");
        auto ext = Dir / (name + ".ext");
        std::string e = "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n";
        // attrs is one or more Attr results in a row; the SEQUENCE around them is added here.
        if (!attrs.empty()) e += "2.5.29.9=DER:" + Hex(Der(0x30, attrs)) + "\n";
        // extra must be whole extension lines, each with its newline.
        e += extra;
        WriteFile(ext, e);
        Must("openssl req -new -newkey rsa:" + std::to_string(bits) + " -nodes -utf8 -keyout " +
             h.KeyPem.string() + " -out " + csr.string() + " -subj '" + subject + "'");
        // Without a serial openssl keeps its own in a file and creates that file when needed.
        std::string ser = serial.empty() ? "" : " -set_serial " + serial;
        Must("openssl x509 -req -in " + csr.string() + " -CA " + CaPem.string() + " -CAkey " +
             CaKey.string() + (serial.empty() ? " -CAcreateserial" : ser) + " -days 825 -sha256 -extfile " +
             ext.string() + " -out " + h.CertPem.string());
        Must("openssl x509 -in " + h.CertPem.string() + " -outform DER -out " + h.CertDer.string());
        Must("openssl pkcs8 -topk8 -in " + h.KeyPem.string() + " -v2 aes-256-cbc -passout pass:" + Password +
             " -outform DER -out " + h.Pvk.string());
        return h;
    }
};

} // namespace testpki

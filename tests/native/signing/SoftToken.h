#pragma once
// A SoftHSM2 token of the tests: made in a temporary folder, holding one RSA
// key pair and its certificate under the same CKA_ID, as a card holds its
// signing key.
#include "platform/vexcli/TestPki.h"

#include <dlfcn.h>
#include <p11-kit/pkcs11.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testtoken {

inline const std::string kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";

class SoftToken {
public:
    std::string Pin = "123456";
    std::filesystem::path Dir;

    // Makes the token and imports the holder's key (PEM, PKCS#8) and
    // certificate (DER) under CKA_ID 01.
    SoftToken(const std::filesystem::path& dir, const testpki::Holder& h) : Dir(dir) {
        std::filesystem::create_directories(dir / "tokens");
        testpki::WriteFile(dir / "softhsm2.conf", "directories.tokendir = " + (dir / "tokens").string() +
                                                      "\nobjectstore.backend = file\nlog.level = ERROR\n");
        setenv("SOFTHSM2_CONF", (dir / "softhsm2.conf").c_str(), 1);
        testpki::Must("softhsm2-util --init-token --free --label vkrcard --pin " + Pin +
                      " --so-pin 87654321");
        testpki::Must("softhsm2-util --import " + h.KeyPem.string() +
                      " --token vkrcard --label sign --id 01 --pin " + Pin);
        testpki::Must("pkcs11-tool --module " + kSoftHsm + " --token-label vkrcard --login --pin " + Pin +
                      " --write-object " + h.CertDer.string() + " --type cert --id 01 --label cert1");
    }

    // The description of the slot that holds the token, as a reader of the
    // same name would be called.
    static std::string SlotDescription() {
        void* lib = dlopen(kSoftHsm.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) return {};
        auto get = reinterpret_cast<CK_C_GetFunctionList>(dlsym(lib, "C_GetFunctionList"));
        CK_FUNCTION_LIST* fn = nullptr;
        std::string out;
        if (get && get(&fn) == CKR_OK && fn->C_Initialize(nullptr) == CKR_OK) {
            CK_SLOT_ID slotIds[8];
            CK_ULONG n = 8;
            if (fn->C_GetSlotList(CK_TRUE, slotIds, &n) != CKR_OK) n = 0;
            for (CK_ULONG i = 0; i < n && out.empty(); ++i) {
                CK_TOKEN_INFO token;
                CK_SLOT_INFO info;
                if (fn->C_GetTokenInfo(slotIds[i], &token) != CKR_OK ||
                    std::string(reinterpret_cast<char*>(token.label), 7) != "vkrcard" ||
                    fn->C_GetSlotInfo(slotIds[i], &info) != CKR_OK)
                    continue;
                out.assign(reinterpret_cast<char*>(info.slotDescription), sizeof info.slotDescription);
                while (!out.empty() && (out.back() == ' ' || out.back() == '\0'))
                    out.pop_back();
            }
            fn->C_Finalize(nullptr);
        }
        dlclose(lib);
        return out;
    }
};

// What a card suite makes once: a test CA named name, the card holder's
// certificate on a token, and the reader description that names the token.
inline void MakeCard(const std::string& name, testpki::Pki*& pki, testpki::Holder& holder, SoftToken*& token,
                     std::string& reader) {
    pki = new testpki::Pki(name);
    holder = pki->Issue("card", "/C=TW/O=Test Co/CN=Card Holder", testpki::Attr(51, "12345678"));
    token = new SoftToken(pki->Dir / "hsm", holder);
    reader = SoftToken::SlotDescription();
}

// What a command writes to its standard output.
inline std::string Output(const std::string& cmd) {
    std::string text;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    std::size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    if (p) pclose(p);
    return text;
}

// The content that openssl finds in DER signed data that it verifies against
// the test CA ("<unverified>" when it refuses).
inline std::string VerifiedContent(const testpki::Pki& pki, const std::string& der, const std::string& name) {
    auto in = pki.Dir / (name + ".p7"), out = pki.Dir / (name + ".out");
    testpki::WriteFile(in, der);
    if (testpki::Run("openssl cms -verify -inform DER -binary -in " + in.string() + " -CAfile " +
                     pki.CaPem.string() + " -out " + out.string()) != 0)
        return "<unverified>";
    return testpki::ReadFile(out);
}

// The holder's certificate and key as a PKCS#12 file under a password.
inline std::string Pkcs12(const testpki::Holder& h, const std::filesystem::path& out,
                          const std::string& password) {
    testpki::Must("openssl pkcs12 -export -in " + h.CertPem.string() + " -inkey " + h.KeyPem.string() +
                  " -passout pass:" + password + " -out " + out.string());
    return testpki::ReadFile(out);
}

inline void FreeCard(testpki::Pki*& pki, SoftToken*& token) {
    delete token;
    delete pki;
    token = nullptr;
    pki = nullptr;
}

// Points the card layer at the token's module and at the PC/SC library of
// the tests, which offers the one reader.
inline void UseCard(const std::string& reader, const std::string& pcscLibrary) {
    setenv("VKR_PKCS11_MODULES", ("MelvoPKCS11.dll=" + kSoftHsm).c_str(), 1);
    setenv("VKR_PCSC_LIBRARY", pcscLibrary.c_str(), 1);
    setenv("FAKE_PCSC_READERS", reader.c_str(), 1);
}

} // namespace testtoken

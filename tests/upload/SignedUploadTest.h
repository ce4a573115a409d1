// Upload tests whose stand-in filing service checks each signed form value
// with openssl under the test CA before it answers.
#pragma once

#include "UploadFixture.h"
#include "native/signing/SoftToken.h"

namespace uptest {

class SignedUploadTest : public UploadTest {
protected:
    // The CA the signatures are checked under (the test suite's card).
    virtual const testpki::Pki& SigningPki() const = 0;

    // The content of a signed form value, or "<unverified>" when openssl does
    // not accept its signature under the test CA.
    std::string Verified(const std::string& seal, const std::string& name) {
        const std::string der = base + name + ".der", out = base + name + ".out";
        vkrtest::WriteAll(der, B64EnDecode(seal, "", 1, 1, false));
        if (testpki::Run("openssl cms -verify -inform DER -binary -in " + der + " -CAfile " +
                         SigningPki().CaPem.string() + " -out " + out) != 0)
            return "<unverified>";
        std::string content = vkrtest::ReadAll(out);
        while (!content.empty() && (content.back() == '\n' || content.back() == '\r'))
            content.pop_back();
        return content;
    }

    // A service answer given only when the seal verifies over the file sent.
    FilingService::Handler Checked(const std::string& expectedBytes, const std::string& reply) {
        return [this, expectedBytes, reply](const vkrtest::HttpSeen& s) {
            vkrtest::HttpReply r;
            const std::string content = Verified(Form(s.body)["seal"], "seal" + std::to_string(++posts));
            r.body = content == B64(expectedBytes) ? reply : ReplyText("-113", "bad signature");
            return r;
        };
    }

    int posts = 0;
};

} // namespace uptest

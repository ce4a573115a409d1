// No copy of the PIN is left behind in freed memory while signing: every
// block the program frees during the signing is searched for the PIN's
// bytes. The PIN is long enough that every copy of it lives in a block of
// its own.
#define FREEDWATCH_C_HEAP
#include "native/signing/FreedMemoryWatch.h"
#include "native/signing/SignedData.h"
#include "native/signing/SoftToken.h"

#include <gtest/gtest.h>

namespace {

const char kPin[] = "pin-wipe-check-4q7z9x";
const std::string kBuild = VKR_BINARY_DIR;

TEST(PinWipe, SigningLeavesNoCopyOfThePinInFreedMemory) {
    testpki::Pki* pki = nullptr;
    testpki::Holder holder;
    testtoken::SoftToken* token = nullptr;
    std::string reader;
    testtoken::MakeCard("pinwipe", pki, holder, token, reader);
    ASSERT_FALSE(reader.empty());
    testpki::Must("pkcs11-tool --module " + testtoken::kSoftHsm + " --token-label vkrcard --login --pin " +
                  token->Pin + " --change-pin --new-pin " + kPin);
    testtoken::UseCard(reader, kBuild + "/tests/native/signing/libFakePcsc.so");

    auto* sd = new vsc::CSignedData();
    sd->AddRef();
    sd->put_content(vkr::com::Variant::Text(u"abc"));
    std::u16string pin(kPin, kPin + sizeof kPin - 1);
    std::int32_t rc = -1;
    freedwatch::gSecret = kPin;
    freedwatch::gWatching = true;
    sd->MakeSignedData(pin, &rc);
    freedwatch::gWatching = false;
    EXPECT_EQ(rc, 0); // the PIN was taken: the copies were really made
    EXPECT_EQ(freedwatch::gLeftBehind.load(), 0);
    sd->Release();
    testtoken::FreeCard(pki, token);
}

} // namespace

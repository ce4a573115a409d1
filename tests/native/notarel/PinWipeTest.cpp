// No copy of the PIN is left behind in freed memory by the signature
// wrapper, whether it asks at every signing or keeps the PIN for the suite:
// every block freed while it signs and is destroyed is searched for the
// PIN's bytes.
#include "native/notarel/SarvPki.h"
#define FREEDWATCH_C_HEAP
#include "native/signing/FreedMemoryWatch.h"
#include "native/signing/SoftToken.h"

#include <gtest/gtest.h>

namespace {

const char kPin[] = "pin-wipe-check-8w2k5r";

TEST(SarvPkiPinWipe, SigningAndReleaseLeaveNoCopyOfThePin) {
    testpki::Pki* pki = nullptr;
    testpki::Holder holder;
    testtoken::SoftToken* token = nullptr;
    std::string reader;
    testtoken::MakeCard("sarvwipe", pki, holder, token, reader);
    ASSERT_FALSE(reader.empty());
    testpki::Must("pkcs11-tool --module " + testtoken::kSoftHsm + " --token-label vkrcard --login --pin " +
                  token->Pin + " --change-pin --new-pin " + kPin);
    testtoken::UseCard(reader, VKR_BINARY_DIR "/tests/native/signing/libFakePcsc.so");
    setenv("FAKE_PCSC_ATR", "3BB794008131FE6553504B32339000D1", 1);
    notarel::PinPrompt old = notarel::SetPinPrompt([](std::uint16_t, std::string& pin) {
        pin.assign(kPin);
        return true;
    });
    for (bool suite : {false, true}) {
        freedwatch::gSecret = kPin;
        freedwatch::gWatching = true;
        auto* obj = new notarel::CSarvPki();
        obj->AddRef();
        obj->put_SuiteCaller(suite);
        vkr::com::Variant src = vkr::com::Variant::Text(u"abc");
        EXPECT_EQ(obj->Sign(src, 0), vkr::com::S_OK);
        EXPECT_EQ(obj->P7Sign(src, 0), vkr::com::S_OK);
        obj->Release();
        freedwatch::gWatching = false;
        EXPECT_EQ(freedwatch::gLeftBehind.load(), 0)
            << (suite ? "kept for the suite" : "asked at every signing");
    }
    notarel::SetPinPrompt(old);
    testtoken::FreeCard(pki, token);
}

} // namespace

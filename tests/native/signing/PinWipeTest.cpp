// No copy of the PIN is left behind in freed memory while signing: every
// block the program frees during the signing is searched for the PIN's
// bytes. The PIN is long enough that every copy of it lives in a block of
// its own.
#include "native/signing/SignedData.h"
#include "native/signing/SoftToken.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const char kPin[] = "pin-wipe-check-4q7z9x";
std::atomic<bool> gWatching{false};
std::atomic<int> gLeftBehind{0};

// Blocks carry their size in front, so that a freed block can be searched.
constexpr std::size_t kHead = 16;

void* Allocate(std::size_t n) {
    auto* base = static_cast<unsigned char*>(std::malloc(n + kHead));
    if (!base) throw std::bad_alloc();
    std::memcpy(base, &n, sizeof n);
    return base + kHead;
}

void Release(void* p) noexcept {
    if (!p) return;
    auto* base = static_cast<unsigned char*>(p) - kHead;
    std::size_t n;
    std::memcpy(&n, base, sizeof n);
    if (gWatching && memmem(p, n, kPin, sizeof kPin - 1)) ++gLeftBehind;
    std::free(base);
}

const std::string kBuild = VKR_BINARY_DIR;

} // namespace

void* operator new(std::size_t n) {
    return Allocate(n);
}
void* operator new[](std::size_t n) {
    return Allocate(n);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}

namespace {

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
    gWatching = true;
    sd->MakeSignedData(pin, &rc);
    gWatching = false;
    EXPECT_EQ(rc, 0); // the PIN was taken: the copies were really made
    EXPECT_EQ(gLeftBehind.load(), 0);
    sd->Release();
    testtoken::FreeCard(pki, token);
}

} // namespace

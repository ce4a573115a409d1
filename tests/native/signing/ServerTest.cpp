// Registration of the PKI client library in the settings store and creation
// of its classes by class identifier.
#include "native/signing/VortakSecurityClient.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

namespace com = vkr::com;
const std::string kLibrary = VKR_BINARY_DIR "/native/signing/libVortakSecurityClient.so";

class ServerTest : public ::testing::Test {
protected:
    // Both tests of this fixture work on a settings store of their own: process id and test name
    // together make the folder name, so parallel runs and neighbouring tests do not see each
    // other's registrations. The variable has to be set before the first lookup or registration of
    // the test body.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("vkr-com-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        setenv("VKR_REGISTRY_DIR", dir.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(ServerTest, RegisteredClassesAreCreatedByIdentifier) {
    void* p = nullptr;
    // Creation must fail first. This shows that the later success comes from RegisterServer and
    // not from entries left in the store.
    EXPECT_EQ(com::CoCreateInstance(vsc::CLSID_CertTool, nullptr, vsc::IID_ICertTool, &p),
              com::REGDB_E_CLASSNOTREG);
    ASSERT_EQ(com::RegisterServer(kLibrary), com::S_OK);

    com::CLSID clsid;
    ASSERT_EQ(com::CLSIDFromProgID("VortakSecurityClient.CertTool", clsid), com::S_OK);
    EXPECT_EQ(clsid, vsc::CLSID_CertTool);
    {
        // The entries are read back directly, since a lookup that works does not prove the
        // threading model or the class name. Each key is closed before the same object opens the
        // next one.
        vkr::Registry reg(vkr::RegRoot::ClassesRoot);
        ASSERT_TRUE(reg.OpenKey("CLSID\\{05482EAC-90ED-440C-BF2F-FD0D05B53BCA}\\InprocServer32", false));
        EXPECT_EQ(reg.ReadString("ThreadingModel"), "Apartment");
        EXPECT_EQ(reg.ReadString(""), kLibrary);
        reg.CloseKey();
        ASSERT_TRUE(reg.OpenKey("CLSID\\{05482EAC-90ED-440C-BF2F-FD0D05B53BCA}", false));
        EXPECT_EQ(reg.ReadString(""), "CertTool Class");
        reg.CloseKey();
        // CurVer leads from the name without a version to the versioned one, here SignedData to
        // SignedData.1.
        ASSERT_TRUE(reg.OpenKey("VortakSecurityClient.SignedData\\CurVer", false));
        EXPECT_EQ(reg.ReadString(""), "VortakSecurityClient.SignedData.1");
    }

    vsc::ICertTool* tool = nullptr;
    ASSERT_EQ(com::CoCreateInstance(vsc::CLSID_CertTool, nullptr, vsc::IID_ICertTool,
                                    reinterpret_cast<void**>(&tool)),
              com::S_OK);

    com::IObjectSafety* safety = nullptr;
    ASSERT_EQ(tool->QueryInterface(com::IID_IObjectSafety, reinterpret_cast<void**>(&safety)), com::S_OK);
    // Both start at 9, a value that no check expects, so 1 and 0 below prove that the call wrote
    // them.
    std::uint32_t supported = 9, enabled = 9;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(com::IID_IDispatch, &supported, &enabled), com::S_OK);
    EXPECT_EQ(supported, 1u);
    EXPECT_EQ(enabled, 0u);
    // The second argument is the mask of options to change and the third their new values. Mask 1
    // with value 1 turns on the one option reported as supported, and the next query reads it
    // back.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(com::IID_IDispatch, 1, 1), com::S_OK);
    safety->GetInterfaceSafetyOptions(com::IID_IDispatch, &supported, &enabled);
    EXPECT_EQ(enabled, 1u);
    // An empty mask is refused, and so is a null output pointer even when the other pointer is
    // usable.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(com::IID_IDispatch, 0, 0), com::E_FAIL);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(com::IID_IDispatch, nullptr, &enabled), com::E_FAIL);
    // CoCreateInstance and QueryInterface each handed out a reference, so both pointers are
    // released.
    safety->Release();
    tool->Release();

    vsc::ISecurityClient* client = nullptr;
    ASSERT_EQ(com::CoCreateInstance(vsc::CLSID_SecurityClient, nullptr, vsc::IID_ISecurityClient,
                                    reinterpret_cast<void**>(&client)),
              com::S_OK);
    // The pointer starts out non-null, so null afterwards proves that a refused QueryInterface
    // clears its output. The address is never used as an object.
    void* none = &supported;
    EXPECT_EQ(client->QueryInterface(com::IID_IObjectSafety, &none), com::E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    void* disp = nullptr;
    EXPECT_EQ(client->QueryInterface(com::IID_IDispatch, &disp), com::S_OK);
    // Every COM interface begins with the IUnknown methods, so the untyped pointer can be released
    // through that base.
    static_cast<com::IUnknown*>(disp)->Release();
    client->Release();

    // The other classes, each by its identifier and interface, safe for
    // scripting like the certificate tool.
    const std::pair<const com::CLSID*, const com::IID*> classes[] = {
        {&vsc::CLSID_AuthUser, &vsc::IID_IAuthUser},
        {&vsc::CLSID_EnvelopedData, &vsc::IID_IEnvelopedData},
        {&vsc::CLSID_Utility, &vsc::IID_IUtility}};
    // The loop's clsid hides the outer variable of the same name; the lookups after the loop write
    // to the outer one again.
    for (const auto& [clsid, iid] : classes) {
        com::IUnknown* obj = nullptr;
        ASSERT_EQ(com::CoCreateInstance(*clsid, nullptr, *iid, reinterpret_cast<void**>(&obj)), com::S_OK)
            << com::GuidToString(*clsid);
        void* s = nullptr;
        EXPECT_EQ(obj->QueryInterface(com::IID_IObjectSafety, &s), com::S_OK);
        static_cast<com::IUnknown*>(s)->Release();
        obj->Release();
    }
    for (const char* progId : {"VortakSecurityClient.EnvelopedData", "VortakSecurityClient.Utility.1"})
        EXPECT_EQ(com::CLSIDFromProgID(progId, clsid), com::S_OK) << progId;
}

TEST_F(ServerTest, UnregistrationKeepsTheSmartCardTypes) {
    ASSERT_EQ(com::RegisterServer(kLibrary), com::S_OK);
    // With true as second argument the same call removes the registration: the class can no longer
    // be created, while the card types under LocalMachine stay.
    ASSERT_EQ(com::RegisterServer(kLibrary, true), com::S_OK);
    void* p = nullptr;
    EXPECT_EQ(com::CoCreateInstance(vsc::CLSID_SignedData, nullptr, vsc::IID_ISignedData, &p),
              com::REGDB_E_CLASSNOTREG);
    vkr::Registry hklm(vkr::RegRoot::LocalMachine);
    ASSERT_TRUE(hklm.OpenKey("SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards", false));
    std::vector<std::string> cards = hklm.GetKeyNames();
    ASSERT_EQ(cards.size(), 6u);
    // The lengths follow the order in which GetKeyNames returns the cards, so a card type added,
    // dropped or renamed must be matched here. The mask is as long as the ATR because it is
    // applied to it byte by byte.
    std::size_t lengths[6] = {19, 16, 17, 17, 17, 16};
    for (std::size_t i = 0; i < cards.size(); ++i) {
        vkr::Registry card(vkr::RegRoot::LocalMachine);
        ASSERT_TRUE(
            card.OpenKey("SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\" + cards[i], false));
        EXPECT_EQ(card.ReadBinaryData("ATR").size(), lengths[i]);
        EXPECT_EQ(card.ReadBinaryData("ATRMask").size(), lengths[i]);
    }
}

TEST(GuidTest, TextForms) {
    com::GUID g;
    // Lower-case digits are read, but the text form comes out in upper case with braces. The
    // braces may be missing on input.
    ASSERT_TRUE(com::GuidFromString("{d1e1b549-45d1-46f2-a07a-56e062622133}", g));
    EXPECT_EQ(com::GuidToString(g), "{D1E1B549-45D1-46F2-A07A-56E062622133}");
    EXPECT_EQ(g, vsc::CLSID_SignedData);
    EXPECT_TRUE(com::GuidFromString("D1E1B549-45D1-46F2-A07A-56E062622133", g));
    // In turn: no text, a last group one digit short, an underscore in place of a hyphen, and a G
    // that is no hexadecimal digit.
    for (const char* bad :
         {"", "{D1E1B549-45D1-46F2-A07A-56E06262213}", "{D1E1B549_45D1-46F2-A07A-56E062622133}",
          "{G1E1B549-45D1-46F2-A07A-56E062622133}"})
        EXPECT_FALSE(com::GuidFromString(bad, g)) << bad;
    // The three-byte character becomes one UTF-16 unit, while the four-byte one, U+1F600, needs
    // the surrogate pair D83D DE00. Both must survive the way back.
    EXPECT_EQ(com::Utf16ToUtf8(com::Utf8ToUtf16("a\xE7\xA8\x85\xF0\x9F\x98\x80")),
              "a\xE7\xA8\x85\xF0\x9F\x98\x80");
}

} // namespace

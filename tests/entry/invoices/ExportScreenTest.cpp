/*
 * Drives the invoice export and import dialogs as a user would, by setting widgets and running
 * their handlers, then checks files on disk, table rows, stored folders and the message last added
 * to `asked`. The folder a dialog works in comes from a global or from its path edit, so gDefault,
 * gDbToTxtPath or the owner paths are set, and input files written, before the form is shown.
 * Handlers are called directly where their result matters and through click() where the wiring
 * from the button to the close matters.
 */
#include "MediaFixture.h"

#include "entry/invoices/MediaLayouts.h"
#include "entry/invoices/screens/TFrmVKRWS141.h"
#include "entry/invoices/screens/TFrmVKRWS142B.h"
#include "entry/invoices/screens/VKRWS161.h"
#include "entry/invoices/screens/VKRWS184.h"
#include "entry/invoices/screens/VKRWS185.h"
#include "platform/vcl/Forms.h"

#include "Comm/VkrFolders.h"
#include "QtTestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

using vkr::B5;

namespace {

class ExportScreen : public mediatest::Period {
protected:
    // Qt widgets cannot be constructed before an application object exists, so SharedApp comes
    // first. gDefault is built after Period::SetUp, from media as that call leaves it, and carries
    // the closing slash that GetDir is compared with.
    void SetUp() override {
        vkrtest::SharedApp();
        Period::SetUp();
        gDefault = media + "/";
    }
};

// The size expected below, 8u * 83 = 664 bytes, is eight records of 81 bytes, each followed by CR
// LF. The purchase/sale box is already on, so ticking the zero-rate box adds the .T02 file, while
// .T08 must stay absent because nothing asks for it.
TEST_F(ExportScreen, RunsTheChosenKindsIntoTheChosenFolder) {
    AddPeriodRows();
    TFrmVKRWS141 form;
    form.show();
    EXPECT_EQ(form.GetDir(), gDefault);
    EXPECT_FALSE(form.EdtPath->isEnabled());
    form.rbCustom->setChecked(true);
    EXPECT_TRUE(form.EdtPath->isEnabled());
    // A child of a hidden window also reports false here, so the check has meaning only because
    // the form was shown first.
    EXPECT_FALSE(form.Label_DefaultPath->isVisible());
    const std::string other = root.Sub("other");
    form.EdtPath->setText(QString::fromStdString(other));
    // The folder is typed without a closing slash and GetDir supplies it, so a file name can be
    // appended directly.
    EXPECT_EQ(form.GetDir(), other + "/");

    form.EdtBAN->setText("11111111");
    form.chboxZtx->setChecked(true);
    EXPECT_TRUE(form.BtnRUNClick());
    for (const char* n : {"11111111.TXT", "11111111.T03", "11111111.T09", "11111111.T02"})
        EXPECT_TRUE(std::filesystem::exists(other + "/" + n)) << n;
    EXPECT_FALSE(std::filesystem::exists(other + "/11111111.T08"));
    // the single-taxpayer run merges the branch into the head office's file
    EXPECT_EQ(std::filesystem::file_size(other + "/11111111.TXT"), 8u * 83);
    EXPECT_EQ(asked.back(), B5("轉檔作業結束"));
}

TEST_F(ExportScreen, NothingChosenKeepsTheScreenOpen) {
    TFrmVKRWS141 form;
    form.show();
    // Ticked when the screen opens; clearing it leaves no kind chosen, which the run answers with
    // a message and false.
    form.chboxBuySale->setChecked(false);
    EXPECT_FALSE(form.BtnRUNClick());
    EXPECT_EQ(asked.back(), B5("請選擇要轉檔的項目!"));
    form.close();
    EXPECT_TRUE(form.isVisible()); // closing waits for a run or "離開"
    form.btnCancel->click();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ExportScreen, ReturnScreenWritesTheReturnFiles) {
    mediatest::Insert("VKRDB1_TAX_RTN", {{"BAN", "11111111"}, {"FLG_TMS", "1"}, {"DATA_TP", "1"}});
    TFrmVKRWS142B form;
    form.show();
    form.EdtBAN->setText("11111111");
    form.BtnRUNClick();
    EXPECT_TRUE(std::filesystem::exists(File("11111111.TET")));
    EXPECT_TRUE(form.BtnRUN->isEnabled());
    EXPECT_EQ(asked.back(), B5("轉檔作業結束"));
}

TEST_F(ExportScreen, ZeroRateScreenImportsTheMarkedTaxpayers) {
    const std::string line = mediatest::ReadBytes(mediatest::Golden("11111111.T02"));
    // One golden record serves three taxpayers: its first 8 bytes, the BAN, are replaced by
    // another 8 digits, so the later fields keep their positions. The files must be there before
    // show reads the folder.
    for (const char* b : {"11111111", "22222222", "33333333"})
        mediatest::WriteBytes(File(std::string(b) + ".T02"), b + line.substr(8));
    TVKRWS184_f form;
    form.show(); // lists the default folder
    // ASSERT stops the test here, since item(1) is a null pointer in a list with fewer than two
    // entries.
    ASSERT_EQ(form.lstBan->count(), 3);
    EXPECT_FALSE(form.btnOk->isEnabled());
    form.lstBan->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(form.btnOk->isEnabled());
    form.SelectAll(); // inverts: the other two are marked now
    EXPECT_EQ(form.lstBan->item(1)->checkState(), Qt::Unchecked);
    form.btnOkClick();
    // Item 1 was marked, so after the inversion items 0 and 2 are, and 22222222 must leave no row.
    // rfind(text, 0) == 0 tests that a row starts with the text.
    auto rows = mediatest::Dump("VKRDB1_ZTX_S_AMT", "ITEM_NO");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].rfind("BAN=11111111|", 0), 0u);
    EXPECT_EQ(rows[1].rfind("BAN=33333333|", 0), 0u);
    EXPECT_EQ(asked.back(), B5("資料已轉入！"));
}

TEST_F(ExportScreen, BasicDataScreenReadsTheChosenFile) {
    vkr::MediaRecord rec(vkr::MediaKind::DXTAgent);
    rec.Put("AGENT_BAN_IDN", "A123456789");
    rec.Put("AGENT_BAN_NM", B5("代理人"));
    rec.Put("AGENT_HSNCD", "A");
    gDbToTxtPath = media + "/";
    mediatest::WriteBytes(File("VKRDBT_AGENTCONTACT.DXT"), rec.PlainText());
    TFrmVKRWS161 form;
    form.show();
    EXPECT_EQ(form.GetDir(), gDbToTxtPath);
    EXPECT_FALSE(form.BtnRUNClick()); // no taxpayer file there
    EXPECT_NE(asked.back().find(B5("並無營業人基本資料轉出檔案")), std::string::npos);
    form.rbAgent->setChecked(true);
    EXPECT_TRUE(form.BtnRUNClick());
    EXPECT_EQ(asked.back(), B5("代理申報人基本資料轉入成功！"));
}

// The custom folder is remembered however the screen closes: through its run
// or OK button (accept), its cancel button, or Escape (reject).
TEST_F(ExportScreen, EveryCloseRemembersTheFolder) {
    mediatest::Insert("VKRDB1_TAX_RTN", {{"BAN", "11111111"}, {"FLG_TMS", "1"}, {"DATA_TP", "1"}});
    const std::string custom = root.Sub("custom");
    const QString folder = QString::fromStdString(custom);
    // Shows the screen without a remembered folder, types the custom folder,
    // closes the screen and reads back what it stored.
    auto check = [&](QDialog& form, QRadioButton* rbCustom, QLineEdit* path, int kind, auto closeIt,
                     const char* what) {
        // Both slots are emptied before each case; otherwise a later case would pass on the same
        // folder stored by an earlier one.
        for (int k : {1, 2})
            SetOwnerPath("", k);
        form.show();
        rbCustom->setChecked(true);
        path->setText(folder);
        closeIt();
        EXPECT_FALSE(form.isVisible()) << what;
        EXPECT_EQ(GetOwnerPath(kind), custom) << what;
    };
    {
        TFrmVKRWS141 form;
        form.SetPathIndex(2);
        form.EdtBAN->setText("11111111");
        check(
            form, form.rbCustom, form.EdtPath, 2, [&] { form.BtnRUN->click(); }, "export, 執行");
    }
    {
        TFrmVKRWS142B form;
        form.SetPathIndex(2);
        form.EdtBAN->setText("11111111");
        check(
            form, form.rbCustom, form.EdtPath, 2, [&] { form.BtnRUN->click(); }, "return export, 執行");
    }
    {
        TFrmVKRWS161 form;
        // This screen is checked against slot 1, the others against slot 2; the index set here
        // must equal the kind passed to check.
        form.SetiPathIndex(1);
        check(
            form, form.rbCustom, form.EdtPath, 1, [&] { form.BtnRUN->click(); }, "basic data, 執行");
    }
    {
        TVKRWS184_f form;
        form.SetPathIndex(2);
        check(
            form, form.rbCustom, form.edPath, 2, [&] { form.btnCancel->click(); }, "zero rate, 取消");
    }
    {
        TVKRWS185_f form;
        form.SetPathIndex(2);
        // what Escape does
        check(
            form, form.rbCustom, form.edPath, 2, [&] { form.reject(); }, "fixed assets, Escape");
    }
}

} // namespace

#include "check/filing/VKRWD250.h"
#include "Comm/VkrUploadSettings.h"

#include "Comm/TAXVORTAKSECURITYCLIENTLib.h"
#include "Comm/VkrCommon.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "check/filing/CommonFunction.h"
#include "check/filing/FilingHooks.h"
#include "check/shell/CheckDM.h"
#include "check/shell/VKRWS003.h"
#include "check/shell/VKRWSWait.h"
#include "components/kdb/ZLIBArchive.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/main/VersionCheck.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMLookups.h"
#include "entry/shell/vkrDMUpgrades.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/net/Http.h"
#include "platform/paynode/Paynode.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <thread>

namespace chk {

using vkr::B5;

namespace {

constexpr const char* kKey = "Software\\Quvo\\Vkr";

void Log(const std::string& line) {
    WriteVkrLog(gLogFile, line);
}

bool Digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return vkr::IsAsciiDigit(c); });
}

std::int64_t Number(const std::string& s) {
    const std::string t(vkr::TrimSpaces(s));
    if (!Digits(t)) return 0;
    try {
        return std::stoll(t);
    } catch (...) {
        return 0;
    }
}

// The value between open and close tags ("" when the open tag is missing).
std::string Between(const std::string& s, const std::string& open, const std::string& close) {
    const auto b = s.find(open);
    if (b == std::string::npos) return {};
    const auto from = b + open.size();
    const auto e = s.find(close, from);
    return s.substr(from, e == std::string::npos ? std::string::npos : e - from);
}

std::string RegistryValue(const std::string& name) {
    vkr::Registry reg;
    if (!reg.OpenKey(kKey, true)) return {};
    return reg.ValueExists(name) ? reg.ReadString(name) : std::string();
}

std::string Upper(const std::string& s) {
    return vkr::UpperAscii(s);
}

// Which filing service ssl_ip names: 1 production, 2 test, 0 neither.
int FilingService() {
    const std::string ip = Upper(RegistryValue("ssl_ip"));
    if (ip.empty()) return 0;
    if (ip == Upper(FilingHost(false))) return 1;
    if (ip == Upper(FilingHost(true))) return 2;
    return 0;
}

std::string FilingServiceHost() {
    const int service = FilingService();
    return service == 0 ? std::string() : FilingHost(service == 2);
}

// The payment service's host for the filing service ssl_ip names.
std::string PaymentHost() {
    const int service = FilingService();
    return service == 1 ? TAX_URL() : service == 2 ? TAX_URL2() : std::string();
}

// Creates a payment component object, or says why it cannot be (null).
template <class Make> auto CreateOrSay(Make make, const std::string& logPrefix) -> decltype(make()) {
    try {
        return make();
    } catch (const std::exception& e) {
        ShowMessage(vkr::ExceptionMessage(e));
        Log(logPrefix + vkr::ExceptionMessage(e));
        return nullptr;
    }
}

// Runs a payment call; an error it raises is logged and counts as a failed
// payment (code 1: no transaction text).
template <class Pay> int PayOrFail(Pay pay, const std::string& logPrefix) {
    int code = 0;
    try {
        pay(code);
    } catch (const EVkrCancel&) {
        throw;
    } catch (const std::exception& e) {
        Log(logPrefix + vkr::ExceptionMessage(e) + "\r" + "PayTaxCode=" + std::to_string(code));
        code = 1;
    }
    return code;
}

} // namespace

// ---- shared pieces of the single filing and the agent batch ----------------

void AddUploadPathToReg(const std::string& folder) {
    vkr::Registry reg;
    reg.OpenKey(kKey, true);
    reg.WriteString("UploadPath", folder);
}

void AddCRCToReg(const std::string& ban, const std::string& crc, TTranDataType kind) {
    vkr::Registry reg;
    reg.OpenKey(std::string(kKey) + "\\UpLoadCRC", true);
    reg.WriteString(ban + (kind == TTranDataType::SmallData ? "sml" : "big"), crc);
}

bool CreateApplyer(const std::string& ban, TTable* applyer) {
    if (!applyer) return false;
    const auto A = [&](const char* f) { return ApplyerField(applyer, f); };
    TFilingRecord rec(TFilingLayout::BAN);
    for (const char* f :
         {"BAN", "VAT_LOSN_X9", "VAT_FLG_MODE", "TOTAL_PAID_MK", "RESP_NM_X30", "HSN_CD", "HEAD_BAN",
          "DCRD_MK", "PS_TO_HEAD_MK", "AGENT_NM_X30", "BAN_NM_X30", "BAN_ADDR_X100"})
        rec.Set(f, A(f));
    rec.Set("AGENT_TEL_NO_X12", A("AGENT_TEL_AREA_NO") + A("AGENT_TEL_NO") + A("AGENT_TEL_EXT_NO"));
    vkr::WriteMediaFile(gUpLoadPath + ban + ".BAN", rec.Text());
    return true;
}

bool PrePareZipFiles(const std::vector<std::string>& list, const std::string& ban, const std::string& pzf,
                     bool deleteBan) {
    try {
        vkr::RemoveFile(pzf);
        std::string out;
        const auto add = [&out](const std::string& name, const std::string& path) {
            out += "*****" + name + "\r\n";
            for (const std::string& line : vkr::ReadMediaLines(path))
                out += line + "\r\n";
        };
        for (const std::string& entry : list) {
            const std::string name = vkr::ExtractFileName(vkr::NativePath(entry));
            // The bank-debit record always says this run's payment method.
            if (vkr::SameNameNoCase(name, ban + ".PAY")) {
                vkr::RemoveFile(entry);
                CreateATBANKPAY(ban);
            }
            const std::string path = vkr::ExistingFile(entry);
            if (path.empty()) continue;
            add(name, path);
        }
        const std::string banFile = gUpLoadPath + ban + ".BAN";
        CreateApplyer(ban, GetApplyer(ban));
        if (!vkr::ExistingFile(banFile).empty()) add(ban + ".BAN", banFile);
        vkr::WriteMediaFile(pzf, out);
        if (deleteBan) vkr::RemoveFile(banFile);
        return true;
    } catch (const EVkrCancel&) {
        throw;
    } catch (const std::exception& e) {
        Log(vkr::ExceptionMessage(e));
        ShowMessage(B5("申報資料壓縮過程失敗。"));
        return false;
    }
}

bool ZipFile(const std::string& pzf, const std::string& arc, bool deletePzf) {
    try {
        vkr::RemoveFile(arc);
        if (vkr::ExistingFile(pzf).empty()) throw Exception(B5("找不到檔案：") + pzf);
        TZLBArchive a;
        a.CompressionLevel = fcMaximum;
        a.CheckCRC = true;
        a.AlwaysCompress = true;
        // A large package is deflated in parts on the machine's cores.
        a.PackThreads = std::max(1u, std::thread::hardware_concurrency());
        a.CreateArchive(arc);
        a.AddFile(vkr::ExistingFile(pzf));
        a.CloseArchive();
        if (deletePzf) vkr::RemoveFile(pzf);
        return true;
    } catch (const EVkrCancel&) {
        throw;
    } catch (const std::exception& e) {
        Log(vkr::ExceptionMessage(e));
        vkr::RemoveFile(arc);
        ShowMessage(B5("申報資料壓縮失敗。"));
        return false;
    }
}

bool RecordLastUpload(const std::string& ban, const std::string& hsnCd, bool copyCounts) {
    TSchemaUpgradeContext ctx;
    CheckLAST_UPLOADTable(ctx);
    TFilingRecord rec(TFilingLayout::PKT);
    rec.Load(ReadWholeFile(gUpLoadPath + ban + ".PKT"));
    const std::string sub = rec.Raw("SUBTAX_CD");
    const auto by = [&](const char* field, const char* types) {
        if (copyCounts || (sub.size() == 1 && std::string(types).find(sub) != std::string::npos))
            return rec.Raw(field);
        return std::string("0");
    };
    const std::vector<std::pair<std::string, std::string>> cols = {
        {"DATA_YYMM_X5", gDATAYM},
        {"P_S_ITEM_NUMS", rec.Raw("P_S_ITEM_NUMS")},
        {"DCRD_NUMS", rec.Raw("DCRD_NUMS")},
        {"ZTX_S_ITEM_NUM", rec.Raw("ZTX_S_ITEM_NUM")},
        {"MOTO_PS_NUMS", rec.Raw("MOTO_PS_NUMS")},
        {"TXT_CRC", rec.Raw("TXT_CRC")},
        {"TET_CRC", rec.Raw("TET_CRC")},
        {"REFUND_NUMS", rec.Raw("REFUND_NUMS")},
        {"REFUND_DEBIT_NUMS", rec.Raw("REFUND_DEBIT_NUMS")},
        {"REFUND_PAY_NUMS", rec.Raw("REFUND_PAY_NUMS")},
        {"FLG_DATE_X7", gSysDate},
        {"FLG_TIME_X6", vkr::LocalTimeText("%H%M%S")},
        {"ADJU_TAX_NUMS", by("ADJU_TAX_NUMS", "3")},
        {"FAR_APLY_NUMS", by("FAR_APLY_NUMS", "13")},
        {"AUC_APLY_NUMS", by("AUC_APLY_NUMS", "134")},
        {"T02_CRC", rec.Raw("T02_CRC")},
        {"T08_CRC", rec.Raw("T08_CRC")},
    };
    if (gDebug)
        ShowMessage("BAN:" + ban + "\r" + "HSN_CD:" + hsnCd + "\r" + "DATA_YYMM_X5:" + gDATAYM + "\r" +
                    "P_S_ITEM_NUMS:" + rec.Raw("P_S_ITEM_NUMS") + "\r" + "DCRD_NUMS:" + rec.Raw("DCRD_NUMS") +
                    "\r" + "ZTX_S_ITEM_NUM:" + rec.Raw("ZTX_S_ITEM_NUM") + "\r" +
                    "MOTO_PS_NUMS:" + rec.Raw("MOTO_PS_NUMS") + "\r" + "TET_CRC:" + rec.Raw("TET_CRC") +
                    "\r" + B5("QRY_SEN：0"));
    TQuery find;
    find.DatabaseName = "VKRWIN";
    find.SQL.Add("SELECT COUNT(*) AS N FROM VKRDB1_LAST_UPLOAD WHERE BAN = :BAN AND HSN_CD = :HSN");
    find.ParamByName("BAN").SetAsString(ban);
    find.ParamByName("HSN").SetAsString(hsnCd);
    find.Open();
    const bool exists = find.FieldByName("N")->AsInteger() > 0;
    find.Close();

    TQuery q;
    q.DatabaseName = "VKRWIN";
    std::string sql;
    if (exists) {
        sql = "UPDATE VKRDB1_LAST_UPLOAD SET ";
        for (size_t i = 0; i < cols.size(); ++i)
            sql += (i ? ", " : "") + cols[i].first + " = :" + cols[i].first;
        sql += " WHERE BAN = :BAN AND HSN_CD = :HSN_CD";
    } else {
        std::string names = "BAN, HSN_CD, QRY_SEN", values = ":BAN, :HSN_CD, '0'";
        for (const auto& c : cols) {
            names += ", " + c.first;
            values += ", :" + c.first;
        }
        sql = "INSERT INTO VKRDB1_LAST_UPLOAD (" + names + ") VALUES (" + values + ")";
    }
    q.SQL.Add(sql);
    for (const auto& c : cols)
        q.ParamByName(c.first).SetAsString(c.second);
    q.ParamByName("BAN").SetAsString(ban);
    q.ParamByName("HSN_CD").SetAsString(hsnCd);
    q.ExecSQL();
    return !exists;
}

bool AwaitsReissue(const std::string& ban) {
    try {
        const TBanRow row("VKRDB1_LAST_UPLOAD", ban);
        return row.Found() && row("QRY_SEN") == "1";
    } catch (const EVkrCancel&) {
        throw;
    } catch (const std::exception& e) {
        // A period without its filing table has no filing on record.
        Log(vkr::ExceptionMessage(e));
        return false;
    }
}

bool ConfirmFilingAgain(const std::vector<std::string>& bans) {
    if (bans.empty()) return true;
    std::string list;
    for (const std::string& b : bans)
        list += (list.empty() ? "" : B5("、")) + b;
    vkr::MessageRequest req;
    req.Text = B5("下列申報單位本期已申報上傳，但未取得收執聯，主機可能已收到其申報資料：\r") + list +
               B5("\r\r請先執行「申報書收執聯補發」取得收執聯，以免重複申報。\r\r是否仍要重新申報上傳？");
    req.Caption = vkr::DialogCaption(mtWarning);
    req.Type = mtWarning;
    req.Buttons = mbYesNo;
    req.DefaultSecond = true;
    return vkr::UI().Message(req) == mrYes;
}

int StartUpload(const std::string& parameters) {
    return ExecFile(vkr::ProgramFolder() + "VKRUpLoad", parameters, SW_SHOWNORMAL);
}

std::string TaxMonthOf(const std::string& dataYM) {
    if (dataYM.size() != 5 || !Digits(dataYM)) return {};
    return std::to_string(std::stoi(dataYM.substr(0, 3)) + 1911) + dataYM.substr(3, 2);
}

std::string PaymentPageUrl(const std::string& page) {
    const std::string host = PaymentHost();
    return host.empty() ? std::string() : "https://" + host + page;
}

bool OpenServiceLink(const std::string& msg) {
    const std::string up = Upper(msg);
    if (up.rfind("HTTPS://", 0) != 0) return false;
    std::string host = msg.substr(8);
    host = host.substr(0, host.find_first_of("/\\?#"));
    if (host.empty()) return false;
    for (const std::string& known : {TAX_URL(), TAX_URL2(), MAIN_SERVER(), TEST_SERVER()}) {
        if (!known.empty() && Upper(known) == Upper(host)) {
            ExecWebLink(msg, SW_SHOWNORMAL);
            return true;
        }
    }
    return false;
}

std::string PayTransactionText(const vkr::paynode::IPayObject& api, int stepCode) {
    const auto P = [&](const char* n) { return api.Property(n); };
    const auto pad = [](const std::string& v, int n) { return LPad(v, n, " "); };
    std::string txn = P("TxnAmount");
    if (!txn.empty() && txn[0] == '-') txn = "0";
    const std::string stan = P("Stan").empty() ? P("LastStan") : P("Stan");
    return P("TxnNo") + P("PaymentType") + stan + P("TaxMonth") + P("TaxNo") + P("CityID") + P("OrgID") +
           pad(P("TownID"), 2) + pad(P("IdnBan"), 10) + pad(P("TaxAmount"), 14) + pad(P("PayedAmount"), 14) +
           pad(txn, 14) + std::to_string(stepCode) + P("PaymentDeadline") + pad(P("Version"), 12);
}

// ---- the single filing --------------------------------------------------------

TFilingRecord TDMVKRWD250::ReadPkt() const {
    TFilingRecord rec(TFilingLayout::PKT);
    rec.Load(ReadWholeFile(gUpLoadPath + ban_ + ".PKT"));
    return rec;
}

void TDMVKRWD250::AppendToPkt(const std::string& text) const {
    const std::string pkt = gUpLoadPath + ban_ + ".PKT";
    vkr::WriteMediaFile(pkt, ReadWholeFile(pkt) + text);
}

TDeadlineState TDMVKRWD250::LearnDeadline() {
    if (Deadline) return Deadline();
    const std::string host = FilingServiceHost();
    if (host.empty()) return {};
    std::string url = vkr::GetEnv("VKR_VERSION_URL");
    if (url.empty()) url = "https://" + host + "/vkr/vkrversion";
    const vkr::VersionReply r = vkr::ParseReply(vkr::HttpPost(url));
    return {r.result_id, r.vkr_dueday, r.vkr_id_dueday};
}

void TDMVKRWD250::SetTaxProperties(vkr::paynode::IPayObject& api, const TFilingRecord& rec,
                                   const std::string& deadline) {
    const std::string hsn = rec.Raw("HSN_CD");
    api.SetProperty("PaymentType", PayTypeOf(rec.Raw("SUBTAX_CD")));
    api.SetProperty("TaxMonth", TaxMonthOf(gDATAYM));
    api.SetProperty("PaymentDeadline", deadline);
    api.SetProperty("CityID", hsn);
    api.SetProperty("OrgID", OrgIDOf(hsn));
    api.SetProperty("TownID", "");
    api.SetProperty("IdnBan", ban_);
    api.SetProperty("TaxNo", rec.Raw("VAT_LOSN_X9"));
    api.SetProperty("TaxAmount", std::to_string(Number(rec.Raw("FLG_TAX_N10"))));
    api.SetProperty("TaxUrl", PaymentPageUrl("/CVTax.aspx"));
}

bool TDMVKRWD250::FinishPayment(const vkr::paynode::IPayObject& api, const std::string& rcodeDesc, int code) {
    std::string msg;
    switch (code) {
    case 0:
        msg = B5("交易成功。");
        break;
    case 1:
        msg = rcodeDesc.empty() ? B5("交易失敗。") : rcodeDesc;
        break;
    case 2:
        msg = B5("使用者取消。");
        break;
    case 3:
        msg = rcodeDesc;
        break;
    case -1:
        msg = B5("本次無需繳納稅額。");
        break;
    default:
        msg = B5("非預期錯誤訊息。");
        break;
    }
    const int step = code == 0 ? 0 : code == -1 ? 1 : code + 1;
    bool result = true;
    if (step == 0 || step == 1)
        AppendToPkt(PayTransactionText(api, step));
    else
        result = false;
    // A link is opened only when it is an https address of our services.
    if (Upper(msg).rfind("HTTP", 0) != 0 || !OpenServiceLink(msg)) ShowMessage(msg);
    return result;
}

bool TDMVKRWD250::ChipCardTax() {
    const TFilingRecord rec = ReadPkt();
    if (rec.Raw("PAY_MODE") != "N" || Number(rec.Raw("FLG_TAX_N10")) <= 0) return true;
    if (TaxMsg) {
        ShowMessage(B5(
            "1.若您採網際網路繳稅，請確認讀卡機已安裝完成。若進行繳稅中\n\r，出現『無法連線到要求的網路或Int"
            "ernet伺服器』訊息，請檢查\n\r防火牆、防毒軟體的設定，再行上傳。若仍出現相同連線錯誤訊息\n\r，"
            "請先行線上繳稅後，再進行申報上傳。（無須繳稅者，請略過此\n\r訊息。）                          "
            "                        \n\r                                                          \n\r2.若前"
            "次申報採晶片金融卡線上繳稅者，於再次申報更正上傳時，\n\r本次申報之應納稅額將扣除前次已納稅額。"
            "仍有應納稅額者，可採\n\r線上繳納；若溢繳者，請逕向所轄國稅局辦理退稅或留抵。"));
        TaxMsg = false;
    }
    auto api = CreateOrSay([] { return vkr::paynode::CreateICApi(); }, "ICTax_001_exception: ");
    if (!api) return false;
    api->LockCard();
    SetTaxProperties(*api, rec, LearnedDue_);
    const int code = PayOrFail([&api](int& c) { api->PayTax(c); }, "ICTax_001_ShowUI1:");
    const bool ok = FinishPayment(*api, api->RcodeDesc(), code);
    api->UnLockCard();
    return ok;
}

bool TDMVKRWD250::IDTax() {
    const TFilingRecord rec = ReadPkt();
    if (rec.Raw("PAY_MODE") != "D" || Number(rec.Raw("FLG_TAX_N10")) <= 0) return true;
    Log("IDTax_001_Ca0");
    const std::string holder = chkCaPW();
    Log("IDTax_001_Ca1");
    if (holder.empty()) {
        ShowMessage(B5("未通過工商憑證驗證!"));
        return false;
    }
    if (holder != ban_) {
        ShowMessage(B5("使用的工商憑證與選擇的證號不符，請重新執行上傳!"));
        return false;
    }
    Log("IDTax_001_Ca2");
    const std::string b64 = B64EnDecode(holder, "", 0, 1, false);
    const std::string signedData = CertSingDataB64_2(std::u16string(b64.begin(), b64.end()));
    Log("IDTax_001_Ca3");
    if (signedData.empty()) {
        ShowMessage(B5("未通過工商憑證驗證!"));
        return false;
    }
    std::string answer;
    try {
        answer =
            HttpPost("https://" + RegistryValue("ssl_ip") + "/vkr/vkrsignvaild",
                     "tax=vkr&ban=" + holder + "&certKind=vortak&certTp=2&seal=" + transB64Code(signedData));
    } catch (const EVkrCancel&) {
        throw;
    } catch (const std::exception& e) {
        Log("Post Exception 001" + vkr::ExceptionMessage(e));
        return false;
    }
    Log("IDTax_001_Ca7: " + answer);
    const std::string code = Between(answer, "<Code>", "</Code>");
    if (code != "0") {
        ShowMessage(Between(answer, "<Msg>", "</Msg>"));
        return false;
    }
    if (TaxMsg) {
        ShowMessage(B5(
            "1.若您採活期(儲蓄)帳戶繳稅。在進行繳稅中\n\r，出現『無法連線到要求的網路或Internet伺服器』訊"
            "息，請檢查\n\r防火牆、防毒軟體的設定，再行上傳。若仍出現相同連線錯誤訊息\n\r，請先行線上繳稅後"
            "，再進行申報上傳。（無須繳稅者，請略過此\n\r訊息。）                                          "
            "        \n\r                                                          "
            "\n\r2.若前次申報採活期(儲蓄)"
            "帳戶繳稅者，於再次申報更正上傳時，\n\r本次申報之應納稅額將扣除前次已納稅額。仍有應納稅額者，可"
            "採\n\r線上繳納；若溢繳者，請逕向所轄國稅局辦理退稅或留抵。"));
        TaxMsg = false;
    }
    GblUseIDPayTax = true;
    auto api = CreateOrSay([] { return vkr::paynode::CreateIDApi(); }, "IDTax_001_exception: ");
    if (!api) return false;
    SetTaxProperties(*api, rec, LearnedIdDue_);
    const int pay = PayOrFail([&api](int& c) { api->PayTaxID(c); }, "IDTax_001_ShowUI1:");
    const bool ok = FinishPayment(*api, api->RcodeDesc(), pay);
    Log("IDTax_001_Ca13_End");
    return ok;
}

bool TDMVKRWD250::CreditCard() {
    const TFilingRecord rec = ReadPkt();
    if (rec.Raw("PAY_MODE") != "R" || Number(rec.Raw("FLG_TAX_N10")) < 1) return true;
    const std::string host = FilingServiceHost();
    std::string answer;
    if (!host.empty()) answer = HttpPost("https://" + host + "/vkr/vkrorgntp?ban=" + ban_, "");
    if (gDebug) ShowMessage("CreditCard Result Str=" + answer);
    const auto value = [&](const std::string& key, const std::string& next) {
        const auto b = answer.find(key);
        if (b == std::string::npos) return std::string();
        const auto from = b + key.size();
        const auto e = next.empty() ? std::string::npos : answer.find(next, from);
        return vkr::RightTrim(
            vkr::TrimControlChars(answer.substr(from, e == std::string::npos ? e : e - from)));
    };
    const std::string id = value("result_id=", "result_data=");
    const std::string data = value("result_data=", "date_time=");
    if (id != "0") {
        if (id == "-1")
            ShowMessage(B5("查無資料。請向稽徵機關確認組織別為獨資或合夥，且負責人身分證字號不為空白。"));
        return false;
    }
    TCreditCardInit init;
    init.PaymentType = PayTypeOf(rec.Raw("SUBTAX_CD"));
    init.TaxMonth = TaxMonthOf(gDATAYM);
    init.PaymentDeadline = LearnedIdDue_;
    init.CityID = rec.Raw("HSN_CD");
    init.OrgID = OrgIDOf(init.CityID);
    init.IdnBan = ban_;
    init.TaxNo = rec.Raw("VAT_LOSN_X9");
    init.TaxAmount = std::to_string(Number(rec.Raw("FLG_TAX_N10")));
    init.TaxUrl = PaymentPageUrl("/CVTax.aspx");
    init.CardIdn = vkr::RightTrim(data.size() > 8 ? data.substr(8, 10) : std::string());
    TCreditCardResult r;
    if (FilingDialogs().CreditCardWindow) r = FilingDialogs().CreditCardWindow(init);
    if (r.Text.empty()) {
        rePayTaxCode = r.Code;
        return false;
    }
    AppendToPkt(r.Text);
    return true;
}

std::string TDMVKRWD250::HttpPost(const std::string& url, const std::string& body) {
    if (Upper(url).rfind("HTTPS://", 0) != 0)
        throw Exception(B5("錯誤的 URL 型態，您輸入的 URL 為: ") + "\" " + url + " \"" + " !!");
    vkr::net::HttpRequest rq;
    rq.method = "POST";
    rq.url = url;
    rq.http10 = true;
    rq.headers = {"Content-Type:application/x-www-form-urlencoded"};
    rq.userAgent = "HTTPClientLink";
    rq.body = body;
    rq.connectTimeoutMs = 15000;
    rq.timeoutMs = 120000;
    const std::string proxy = vkr::net::RegistryProxy();
    if (!proxy.empty()) {
        rq.proxyMode = vkr::net::ProxyMode::Named;
        rq.proxy = proxy;
    }
    const vkr::net::HttpResponse r = vkr::net::Perform(rq);
    int err = r.error;
    if (err == 0 && r.status != 200) err = vkr::net::kErrInvalidResponse;
    if (err == 0) return r.body;
    if (err == vkr::net::kErrCannotConnect || err == vkr::net::kErrNameNotResolved) {
        ShowMessage(B5("連線失敗，請檢查網路連線或設定！"));
    } else {
        const std::string desc = vkr::FnGetErrDesc(err);
        if (!desc.empty()) ShowMessage(desc);
        ShowMessage(B5("資料傳送失敗，請檢查網路連線或設定！"));
    }
    return {};
}

bool TDMVKRWD250::CreateApplyRec(const std::string& folder, const std::string& ban) {
    ban_ = ban;
    folder_ = folder;
    const bool a = CreateApplyRecA(folder, ban);
    const bool p = CreateATBANKPAY(ban);
    if (!Deadline && FilingServiceHost().empty()) {
        // Without a filing service nothing can be asked or sent: say so and
        // name the setting, rather than blame the deadline or the network.
        ShowMessage(NoServiceHostMessage());
        Log("Upload Pre: no filing service host is set");
        rePayTaxCode = 5;
        return false;
    }
    const TDeadlineState state = LearnDeadline();
    LearnedDue_ = state.DueDay;
    const std::string base = state.DueDay.size() >= 2 ? state.DueDay.substr(0, state.DueDay.size() - 2) : "";
    LearnedIdDue_ = base + LPad(state.IdDueDay, 2, "0");
    const std::string mode = ReadPkt().Raw("PAY_MODE");
    if (state.ResultId != "1" && (mode == "D" || mode == "N" || mode == "R")) {
        if (state.ResultId.empty())
            ShowMessage(B5(
                "本次申報期限已過，若需繳稅請赴財金公司網站進行自繳。若確定尚未過申報期則請檢查網路連線。"));
        else if (state.ResultId == "-1")
            ShowMessage(B5("本次申報期限已過，若需繳稅請赴財金公司網站進行自繳。"));
        else if (state.ResultId == "-2")
            ShowMessage(B5("繳稅期限之年期月異常，請檢查系統時間後，再行申報繳稅。"));
        rePayTaxCode = 5;
        return false;
    }
    rePayTaxCode = 0;
    GblUseIDPayTax = false;
    const bool result = a && p && ChipCardTax() && CreditCard() && IDTax();
    const std::string crc = FileFingerprint(gUpLoadPath + ban + ".PKT", "");
    if (!crc.empty()) AddCRCToReg(ban, crc, TTranDataType::SmallData);
    return result;
}

void TDMVKRWD250::RunVkr250() {
    const auto log = [](const std::string& step) { Log("Upload Pre step-" + step); };
    // 1.
    if (MessageDlg(B5("1. 申報上傳作業前，請先申請簡化認證帳號或工商憑證IC卡。\r 1.1. "
                      "有應納稅額採網際網路繳稅者：請先"
                      "備妥晶片金融卡、讀卡機。\r 1.2. "
                      "有應納稅額採活期(儲蓄)帳戶繳稅者：需通過工商憑證之驗證，再進行"
                      "\r        上傳作業。\r\r2. "
                      "繳稅方式預設為「網際網路繳稅」。如需變更繳稅方式，請至步驟十二\r    繳稅"
                      "方式登錄重新設定。\r\r3. "
                      "依稅捐稽徵法21條規定，未於規定期限內申報（次期開始15日內，申報截\r    止"
                      "日如適逢假日順延）者，核課期間7年。"),
                   mtConfirmation, mbOKCancel, 0) != mrOk)
        return;
    // 2.
    std::vector<std::string> picked;
    if (FilingDialogs().PickMediaFiles) picked = FilingDialogs().PickMediaFiles("*.TET", B5("申報上傳"));
    if (picked.size() < 2) {
        log("22_End");
        return;
    }
    const std::string folder = vkr::IncludeTrailingSeparator(vkr::NativePath(picked[0]));
    const std::vector<std::string> bans(picked.begin() + 1, picked.end());
    // 3. Old systems cannot pay online.
    if (vkr::CreatedDM().FnIfSpecificOS()) {
        for (const std::string& ban : bans) {
            if (!FnIfUsePaytax(ban, gDATAYM)) continue;
            const std::string step = StartedByFlow ? B5("步驟12") : B5("步驟 5");
            MessageDlgCaption(
                B5("二、您的電腦作業系統已不符合上述網路傳輸安全規範，不　　能進行網路繳稅，請於") + step +
                    B5("「繳稅方式登錄」改採「　　尚未繳納」或「已赴代收稅款機構繳納」") +
                    B5("再進行申報上　　傳，並請於期限內至代收稅款處完成繳款。"),
                B5("注意"), mtInformation, mbOK);
            return;
        }
    }
    // 4.
    TaxMsg = true;
    IFilingChecks* checks = FilingChecks();
    struct WaitCloser {
        ~WaitCloser() { WaitEnd(); }
    } closer;
    // 5.
    for (const std::string& ban : bans) {
        gStopProcess = false;
        WaitCheck(B5("媒體檔[") + ban + B5("]審核中..."));
        std::unique_ptr<TBanRec> rec = TaxpayerToFile(ban);
        log("1");
        if (!rec) continue;
        // A filing that may be on record is sent again only when the user says so.
        if (AwaitsReissue(ban) && !ConfirmFilingAgain({ban})) {
            Log(B5("統編[") + ban + B5("]待補發收執聯，未重新申報上傳"));
            continue;
        }
        if (MonthlyPeriodForTwoMonthly(*rec)) {
            ShowMessage(B5(
                "本期應為按月申報，申報書內為按期申報，按期按月註記錯誤。\r\n請檢查營業人基本資料設定，更正申"
                "報後再上傳！"));
            continue;
        }
        std::vector<std::string> list;
        if (checks) list = checks->CheckData(folder, ban, *rec);
        log("2");
        if (list.empty()) {
            ShowMessage(B5("媒體檔[") + ban + B5("]審核錯誤."));
            continue;
        }
        if (gStopProcess) break;
        WaitTrans(B5("產生[") + ban + B5("]網路申報封包中..."), nullptr);
        if (gDebug) {
            ShowMessage(B5("測試開始!"));
            std::string s;
            for (size_t i = 0; i < list.size(); ++i)
                s += B5("上傳檔案( ") + std::to_string(i) + "/" + std::to_string(list.size() - 1) +
                     "):" + list[i] + ";";
            ShowMessage(s);
        }
        if (!checks->CheckZtxHasModify(folder, ban) && checks->CheckNeedT02(folder, ban, *rec)) {
            ShowMessage(B5("零稅率申報資料被異動，請重新審核；"));
            return;
        }
        // The package: a taxpayer whose package cannot be made stops here.
        const std::string pzf = gUpLoadPath + ban + ".PZF", arc = gUpLoadPath + ban + ".arc",
                          utet = gUpLoadPath + ban + ".UTET";
        if (!PrePareZipFiles(list, ban, pzf, !gDebug) || !ZipFile(pzf, arc, !gDebug) ||
            vkr::ExistingFile(arc).empty()) {
            ShowMessage(B5("上傳資料壓縮失敗，找不到媒體檔；") + pzf);
            vkr::RemoveFile(arc);
            continue;
        }
        vkr::RemoveFile(utet);
        if (!vkr::FindFileNoCase(vkr::NativePath(utet)).empty()) {
            ShowMessage(B5("上傳時發生錯誤，原因：無法清除舊檔案 (\r") + utet + B5(")．") + "\r" +
                        B5("請手動刪除後，重新執行上傳，並確認申報書收執聯內容是否正確．"));
            return;
        }
        vkr::WriteMediaFile(utet, ReadWholeFile(vkr::JoinPath(folder, ban + ".TET")));
        log("3");
        log("4");
        AddUploadPathToReg(folder);
        log("5");
        if (!CreateApplyRec(folder, ban)) {
            if (rePayTaxCode >= 0 && rePayTaxCode <= 3) {
                ShowMessage(B5("統編[") + ban + "]" + GetError("ERR2209"));
                continue;
            }
            if (rePayTaxCode == 5) continue;
            // A payment that ended with a code we do not know is no payment.
            ShowMessage(B5("統編[") + ban + "]" + GetError("ERR2209") + B5("(代碼:") +
                        std::to_string(rePayTaxCode) + ")");
            continue;
        }
        log("6");
        std::string kind;
        if (GblUseIDPayTax) {
            kind = "2";
            ShowMessage(B5("上傳前需再次輸入PIN碼!"));
        } else {
            log("6-1");
            if (FilingDialogs().AskCertType) kind = FilingDialogs().AskCertType(false);
            log("6-2");
            log("6-3");
            log("6-4End");
        }
        if (kind.empty()) continue;
        log("7");
        log("8");
        log("9");
        if (RecordLastUpload(ban, rec->HSN_CD, false)) {
            log("11");
            log("12");
        } else {
            log("10");
        }
        AddDataYMToReg(gDATAYM);
        log("13");
        WaitTrans("[" + ban + B5("]網路申報作業中..."), nullptr);
        StartUpload(" " + ban + " " + kind);
        if (gStopProcess) break;
        log("14");
        log("15");
        log("16");
        log("17");
        log("18");
        WaitEnd();
        log("19");
        log("20");
    }
    log("21");
    log("22_End");
}

} // namespace chk

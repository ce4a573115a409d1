#pragma once
// The data of a large company for the print tests (UTF-8): texts as long as
// the taxpayer's basic data holds them.

#include <utility>

namespace longdata {

// 60 bytes in Big5.
inline constexpr const char* kName = "大中華國際精密機械工業股份有限公司臺中港區分公司第一營業處所";
// 30 bytes.
inline constexpr const char* kResp = "歐陽司馬上官諸葛東方慕容令狐長";
// 98 bytes.
inline constexpr const char* kAddr =
    "臺中市梧棲區臺灣大道十段一百二十三巷四十五弄六十七號八樓之九臺中港加工出口區特定專用區第三期廠房內";
// The declarant (20 bytes) and the registration text (47 bytes).
inline constexpr const char* kDeclarant = "司馬上官記帳士事務所";
inline constexpr const char* kCertificate = "財政部北區國稅局記帳及報稅代理業務人登錄字第1號";

// The filing by an agent, as the basic data and the receipt hold it: the
// column and its UTF-8 value.
inline constexpr std::pair<const char*, const char*> kAgentFiling[] = {
    {"DECL_MK", "2"},           {"DECLNT", kDeclarant},         {"DECLNT_IDN", "A123456789"},
    {"DECLNT_TEL_AREA_NO", "0987"}, {"DECLNT_TEL_NO", "12345678"}, {"DECLNT_TEL_EXT_NO", "123456"},
    {"DECLNT_CER", kCertificate}};

} // namespace longdata

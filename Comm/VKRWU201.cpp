#include "Comm/VKRWU201.h"
#include "Comm/VKRWU201Steps.h"

#include "Comm/ServicesContext.h"
#include "Comm/VkrCommon.h"
#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonExec.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Strings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string_view>
#include <typeinfo>

namespace vkr {

IValidatorLookups* ValidatorLookups() {
    return Services().ValidatorLookups;
}

void TRecordValues::Add(const std::string& name, const std::string& value) {
    lines_.emplace_back(name, value);
}

std::string TRecordValues::Values(const std::string& name) const {
    for (const auto& l : lines_)
        if (l.first == name) return l.second;
    return {};
}

void TRecordValues::SetValues(const std::string& name, const std::string& value) {
    for (auto& l : lines_)
        if (l.first == name) {
            l.second = value;
            return;
        }
    lines_.emplace_back(name, value);
}

} // namespace vkr

using namespace vkr::valid;

// --- shared rules --------------------------------------------------------------------

std::int64_t StrToInt64Def(const std::string& inp, std::int64_t def) {
    return DigitsOr(inp, def);
}

bool PassBanWithFormat(const std::string& BAN, bool MustInput) {
    if (MustInput) return Verify_Ban(BAN) && BAN != "00000000";
    return Verify_Ban(BAN) || SpaceOrZero(BAN);
}

int Valid_MainTax(const std::string& InpFORMAT_CD, const std::string& InpLEVY_TP, bool fromCheck,
                  double InpAmt, double InpTax, double InpTaxRate) {
    return MainTaxCode(InpFORMAT_CD, InpLEVY_TP, fromCheck, InpAmt, InpTax, InpTaxRate);
}

namespace vkr::valid {

int MainTaxCode(std::string_view InpFORMAT_CD, std::string_view InpLEVY_TP, bool fromCheck, double InpAmt,
                double InpTax, double InpTaxRate) {
    try {
        const std::int64_t f = DigitsOr(InpFORMAT_CD, 0);
        const std::int64_t L = (InpLEVY_TP == "D" || InpLEVY_TP == "F") ? 4 : DigitsOr(InpLEVY_TP, 0);
        const double A = InpAmt, T = InpTax, R = InpTaxRate;
        const bool f28 = f == 28;
        const double C = static_cast<double>(f28 ? NewRound28(R * A) : NewRound(R * A));
        const double d = T - C;
        // The tax inside the gross total is needed by the tolerance rules only;
        // it is worked out up front when rounding it could fail, so that such a
        // failure is reported whichever rule decides.
        const double gross = R * (A + T) / (1 + R);
        double I = 0;
        bool haveI = false;
        auto inclusive = [&] {
            if (!haveI) {
                I = static_cast<double>(f28 ? NewRound28(gross) : NewRound(gross));
                haveI = true;
            }
            return I;
        };
        if (!(std::isfinite(gross) && std::fabs(gross) < 1e18)) inclusive();

        const bool groupP = f == 21 || f == 22 || f == 25 || f == 26 || f == 27;
        const bool groupS = f == 23 || f == 24 || f == 29 || (f >= 31 && f <= 38);
        const bool ruleZ = f == 23 || f == 24 || f == 31 || f == 33 || f == 34 || f == 36;

        int result = -12;
        if (groupP || groupS || f28) {
            if (L == 1) {
                if (f28) {
                    if (d == 0)
                        result = 0;
                    else if (T != 0 && std::fabs(d) <= 10)
                        result = T == inclusive() ? 0 : -39;
                    else if (T != 0 && d < -10)
                        result = std::fabs(T - inclusive()) <= 10 ? -39 : -12;
                } else if (groupS && ruleZ && A == 10 && T == 0) {
                    result = 0;
                } else if (d == 0) {
                    result = 0;
                } else if (T != 0 && std::fabs(d) == 1) {
                    result = T == inclusive() ? 0 : -35;
                } else if (T != 0 && d < -1) {
                    result = std::fabs(T - inclusive()) == 1 ? -35 : -12;
                } else if (groupS && T == 0) {
                    result = R * A > 0 ? -29 : -12;
                }
            } else if (L == 2 || L == 3 || L == 4) {
                result = T == 0 ? 0 : -29;
            }
        }
        if (groupP && fromCheck && T != 0 && d == 0) result = 0;
        return result;
    } catch (const EVkrCancel& e) {
        throw EVkrCancel(e.Message());
    }
}

} // namespace vkr::valid

bool Valid_TaxDedu(bool fromCheck, const std::string& InpLEVY_TP, double InpAmt, double InpTax,
                   double InpTaxRate) {
    return vkr::PassThrough(false, [&] {
        if (!fromCheck) return Valid_Tax(InpAmt, InpTax, InpTaxRate);
        if (InpLEVY_TP == "1")
            return InpTax != 0 && InpTax <= static_cast<double>(NewRound(InpTaxRate * InpAmt));
        return InpTax == 0;
    });
}

bool Valid_Tax(double InpAmt, double InpTax, double InpTaxRate) {
    return vkr::PassThrough(false,
                            [&] { return InpTax == static_cast<double>(NewRound(InpTaxRate * InpAmt)); });
}

TRtn RemoveSameErr(const TRtn& list) {
    TRtn out;
    int pos = 0;
    InitErrorArray(out, pos);
    out[0] = 0;
    for (std::int64_t v : list) {
        bool seen = false;
        for (std::int64_t o : out)
            if (o == v) seen = true;
        if (!seen) SetErrorArray(out, pos, static_cast<int>(v));
    }
    return out;
}

// --- used-car and court-auction vouchers -------------------------------------------------

namespace {

// The codes a voucher kind gives its holder's steps.
struct HolderCodes {
    int ban;
    const char* banTag;
    int county;
    int losn;
};

// The holder of a voucher: its BAN, the county of its tax office, its tax
// registration number and the filing period.
void Holder(Check& c, const HolderCodes& k, const std::string& ban, const std::string& county,
            const std::string& losn, const std::string& ym, const TBanRec& aBanSet,
            const TArrayString& BranchLosn) {
    c.Field({k.ban}, k.banTag, [&] {
        if (!Verify_Ban(ban)) c.Add(k.ban);
    });
    if (county.size() != 1 || county != aBanSet.HSN_CD || In(county[0], "LRS")) c.Add(k.county);
    if (!LosnFits(ban, losn, BranchLosn)) c.Add(k.losn);
    c.Field({-4}, "[-4]", [&] {
        if (ym != gDATAYM || OldYM(gDATAYM, ym, aBanSet.APPY_MK, "") != 0) c.Add(-4);
    });
}

} // namespace

TRtn& Format39(TRtn& ArrayText, const TUsedCarRecord& rec, TBanRec& aBanSet, TArrayString& BranchLosn) {
    const std::string &HSN_CD = rec.HSN_CD, &BAN = rec.BAN, &VAT_LOSN = rec.VAT_LOSN,
                      &INVO_TRACK = rec.INVO_TRACK, &INVO_NO = rec.INVO_NO, &CAR_NO = rec.CAR_NO,
                      &INVO_DATE = rec.INVO_DATE, &SALE_AMT = rec.SALE_AMT, &S_ITEM_TAX = rec.S_ITEM_TAX,
                      &O_C_OWNER_BAN = rec.O_C_OWNER_BAN, &O_C_OWNER_NAME = rec.O_C_OWNER_NAME,
                      &BUY_DATE = rec.BUY_DATE, &BUYER_AMT = rec.BUYER_AMT, &PRS_AMT = rec.PRS_AMT,
                      &PRS_TAX = rec.PRS_TAX, &PT_CRD_PURCHS = rec.PT_CRD_PURCHS, &VOUCH_TP = rec.VOUCH_TP,
                      &OTH_VOUCH_NM = rec.OTH_VOUCH_NM, &CAR_TYPE = rec.CAR_TYPE;
    const std::string ym = LPad(rec.DATA_YYMM_X5, 5, "0");
    Check c(ArrayText, StartPosition(ArrayText));
    c.Outer([&] {
        Holder(c, {-5, "[-5]", -48, -2}, BAN, HSN_CD, VAT_LOSN, ym, aBanSet, BranchLosn);
        c.Field({-9}, "[-9]", [&] {
            if (!(INVO_TRACK.size() == 2 && IsUpper(INVO_TRACK[0]) && IsUpper(INVO_TRACK[1]))) c.Add(-9);
        });
        c.Field({-10}, "[-10]", [&] {
            if (!ValidInvoiceNo(INVO_NO)) c.Add(-10);
        });
        c.Field({-37}, "[-37]", [&] {
            int r = Verify_CarNo(vkr::TrimControlView(CAR_NO));
            if (r == 1) c.Add(-37);
            if (r == 2) c.Add(-56);
        });
        // the sale date counts as unusable until its tests have passed
        bool saleDateOk = false;
        c.Field({-38}, "[-38]", [&] {
            if (!All_Number(ym) || !All_Number(INVO_DATE) ||
                !Verify_DateRange(ym, INVO_DATE, aBanSet.APPY_MK))
                c.Add(-38);
            else
                saleDateOk = true;
        });
        c.Field({-39}, "[-39]", [&] {
            if (!Verify_BANIDN(O_C_OWNER_BAN))
                c.Add(-39);
            else if (!Verify_Lower(O_C_OWNER_BAN))
                c.Add(-57);
        });
        c.Field({-40}, "[-40]", [&] {
            std::string_view n = vkr::TrimControlView(O_C_OWNER_NAME);
            if (n.empty() || n.size() > 20) c.Add(-40);
        });
        c.Field({-41}, "[-41]", [&] {
            if (!All_Number(BUY_DATE) || BUY_DATE.size() != 7)
                c.Add(-41);
            else if (!RocDateValid(BUY_DATE))
                c.Add(-41);
            else if (saleDateOk && BUY_DATE > INVO_DATE)
                c.Add(-36);
        });
        c.Field({-47}, "[-47]", [&] {
            if (VOUCH_TP.size() != 1 || VOUCH_TP[0] < '0' || VOUCH_TP[0] > '9') {
                c.Add(-46);
                return;
            }
            int kind = VOUCH_TP[0] - '0';
            if (kind > 5 || kind < 1) {
                c.Add(-46);
                return;
            }
            std::string name = DelSpace(OTH_VOUCH_NM, static_cast<int>(OTH_VOUCH_NM.size()));
            if (kind == 5 && name.empty())
                c.Add(-47);
            else if (name.size() > 20)
                c.Add(-47);
        });
        c.Field({-58}, "[-58]", [&] {
            if (CAR_TYPE.size() != 1 || CAR_TYPE[0] < '1' || CAR_TYPE[0] > '6') c.Add(-58);
        });

        bool calculation = true;
        auto amount = [&](const std::string& v, int code, const char* tag) {
            c.Field({code}, tag, [&] {
                if (v.size() > 12 || !All_Number(v)) {
                    c.Add(code);
                    calculation = false;
                }
            });
        };
        amount(SALE_AMT, -28, "[-28]");
        amount(S_ITEM_TAX, -29, "[-29]");
        amount(BUYER_AMT, -42, "[-42]");
        amount(PRS_AMT, -43, "[-43]");
        amount(PRS_TAX, -44, "[-44]");
        amount(PT_CRD_PURCHS, -45, "[-45]");
        if (!calculation) return;

        const double r = gTax[5];
        const std::int64_t sale = StrToInt64Def(SALE_AMT, 0), saleTax = StrToInt64Def(S_ITEM_TAX, 0),
                           price = StrToInt64Def(BUYER_AMT, 0), inAmt = StrToInt64Def(PRS_AMT, 0),
                           inTax = StrToInt64Def(PRS_TAX, 0), deductible = StrToInt64Def(PT_CRD_PURCHS, 0);
        auto priceWithoutTax = [&] { return NewRound(Divide(static_cast<double>(price), 1 + r)); };
        c.Field({-45}, "[-45]", [&] {
            if (deductible != std::min(saleTax, inTax)) c.Add(-45);
        });
        c.Field({-49}, "[-49]", [&] {
            if (static_cast<double>(sale) * r == static_cast<double>(saleTax)) return;
            std::int64_t total = sale + saleTax;
            if (saleTax != total - NewRound(Divide(static_cast<double>(total), 1 + r))) c.Add(-49);
        });
        c.Field({-50}, "[-50]", [&] {
            if (price - (inAmt + inTax) != 0) c.Add(-50);
        });
        c.Field({-51}, "[-51]", [&] {
            if (std::llabs(inAmt - priceWithoutTax()) > 1) c.Add(-51);
        });
        c.Field({-52}, "[-52]", [&] {
            if (std::llabs(inTax - NewRound(static_cast<double>(priceWithoutTax()) * r)) > 1) c.Add(-52);
        });
    });
    return ArrayText;
}

// --- traveller-refund records ------------------------------------------------------------

namespace {

// The refund validators mark each failing field once with a leading "*".
struct Refund {
    TRtn& list;
    vkr::TRecordValues& rec;
    int pos = 0;

    std::string V(const std::string& name) const { return rec.Values(name); }
    void SetError(const std::string& field, int code) {
        SetErrorArray(list, pos, code);
        std::string v = rec.Values(field);
        if (v.empty() || v[0] != '*') rec.SetValues(field, "*" + v);
    }

    // the period, in its own guard; 2. the county
    void Common(const std::string& yyName, const std::string& mmName, const TBanRec& ban) {
        const std::string yy = V(yyName), mm = V(mmName);
        try {
            if (yy != SubStr(gDATAYM, 1, 3)) SetError(yyName, -1);
            if (mm != SubStr(gDATAYM, 4, 2)) SetError(mmName, -2);
            if (OldYM(gDATAYM, yy + mm, ban.APPY_MK, "") != 0 || !ThisYM(gDATAYM, yy + mm, gApplyByMonth)) {
                SetError(yyName, -1);
                SetError(mmName, -2);
            }
        } catch (const EVkrCancel& e) {
            throw EVkrCancel(e.Message());
        } catch (const std::exception& e) {
            SetError(yyName, -1);
            SetError(mmName, -2);
            LogLine("[-1]", Describe(e));
            LogLine("[-2]", Describe(e));
        }
        const std::string hsn = V("HSN_CD");
        if (!(hsn.size() == 1 && hsn == ban.HSN_CD)) SetError("HSN_CD", -3);
    }

    template <class F> void Guard(int code, std::string_view tag, F&& test) {
        try {
            test();
        } catch (const EVkrCancel& e) {
            throw EVkrCancel(e.Message());
        } catch (const std::exception& e) {
            SetErrorArray(list, pos, code);
            LogLine(tag, Describe(e));
        }
    }

    // Steps 3 to 7 of the advance and payment lists.
    void Listed(const std::string& serial, const std::string& form, const TBanRec& ban) {
        const std::string b = V("BAN");
        if (!(PassBanWithFormat(b, true) && b == ban.BAN)) SetError("BAN", -4);
        const std::string losn = V("VAT_LOSN_X9");
        if (!(losn.size() == 9 && All_Number(losn) && losn == ban.LOSN)) SetError("VAT_LOSN_X9", -5);
        const std::string s(vkr::TrimControlView(V(serial)));
        if (!(ChkEngNum(s) && s.size() == 7)) SetError(serial, 6);
        const std::string f(vkr::TrimControlView(V(form)));
        if (!(ChkEngNum(f) && f.size() == 20)) SetError(form, 7);
        Date("REFUND_YY", "REFUND_MMDD", 8, 9);
    }
    void Date(const std::string& yy, const std::string& mmdd, int c1, int c2) {
        if (!ChkDateROC(V(yy) + V(mmdd))) {
            SetError(yy, c1);
            SetError(mmdd, c2);
        }
    }
    void Amount(const std::string& field, int code, std::int64_t limit) {
        const std::string v = V(field);
        if (!All_Number(v) || (limit >= 0 && DigitsAbove(v, limit))) SetError(field, code);
    }
};

// A text read as a currency amount in ten-thousandths; 0 when it is not a
// number.
std::int64_t CurrencyUnits(std::string_view t) {
    t = vkr::TrimControlView(t);
    bool neg = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    std::size_t dot = t.find('.');
    std::string_view whole = t.substr(0, dot), frac = dot == std::string_view::npos ? "" : t.substr(dot + 1);
    if ((whole.empty() && frac.empty()) || frac.size() > 4 || whole.size() > 14) return 0;
    for (char ch : whole)
        if (ch < '0' || ch > '9') return 0;
    for (char ch : frac)
        if (ch < '0' || ch > '9') return 0;
    std::int64_t v = 0;
    for (char ch : whole)
        v = v * 10 + (ch - '0');
    std::string f(frac);
    f.resize(4, '0');
    for (char ch : f)
        v = v * 10 + (ch - '0');
    return neg ? -v : v;
}

} // namespace

TRtn& FormatT04(TRtn& ArrayText, vkr::TRecordValues& slRecord, TBanRec& aBanSet,
                TArrayString& /*BranchLosn*/) {
    Refund r{ArrayText, slRecord};
    r.Common("DATA_YY", "DATA_MM", aBanSet);

    const std::string sban = r.V("SBAN");
    if (!Verify_Ban(sban))
        r.SetError("SBAN", -4);
    else if ((aBanSet.PAID_MK == "1" || aBanSet.PAID_MK == "2") && sban != aBanSet.BAN)
        r.SetError("SBAN", -4);
    else if (aBanSet.PAID_MK == "0" && sban != r.V("BAN"))
        r.SetError("SBAN", -4);

    const std::string losn = r.V("VAT_LOSN_X9");
    if (!(losn.size() == 9 && All_Number(losn)))
        r.SetError("VAT_LOSN_X9", -5);
    else if ((aBanSet.PAID_MK == "0" || aBanSet.PAID_MK == "1" || aBanSet.PAID_MK == "2") &&
             losn != aBanSet.LOSN)
        r.SetError("VAT_LOSN_X9", -5);

    const char t = First(r.V("TOTAL_PAID_MK")), s = First(r.V("P_S_SUMY_FLG_MK"));
    bool pair = (t == '0' && In(s, "012")) || (In(t, "12") && In(s, "12"));
    if (!pair) {
        r.SetError("TOTAL_PAID_MK", -6);
        r.SetError("P_S_SUMY_FLG_MK", -7);
    }

    const std::string ban = r.V("BAN");
    if (!(PassBanWithFormat(ban, true) && InBranches(ban))) r.SetError("BAN", -8);

    // the amounts as the line holds them, before any mark
    const std::string debit = r.V("DEBIT_AMT"), paid = r.V("PAY_AMT");
    auto amountText = [&](const std::string& field, int code, const char* tag) {
        r.Guard(code, tag, [&] {
            const std::string v = r.V(field);
            if (v.size() > 10 || !All_Number(v)) r.SetError(field, code);
        });
    };
    amountText("DEBIT_AMT", -9, "[-9]");
    amountText("PAY_AMT", -10, "[-10]");
    r.Guard(-11, "[-11]", [&] {
        const std::string total = r.V("APP_TOTAL");
        if (!ChkSignedStr(total)) {
            r.SetError("APP_TOTAL", -11);
            return;
        }
        std::int64_t decoded = unSigned(total);
        std::int64_t diff = CurrencyUnits(debit) - CurrencyUnits(paid);
        if (diff % 10000 != 0 || diff / 10000 != decoded) {
            r.rec.SetValues("APP_TOTAL", std::to_string(decoded));
            r.SetError("APP_TOTAL", -11);
        }
    });
    return ArrayText;
}

TRtn& FormatT05(TRtn& ArrayText, vkr::TRecordValues& slRecord, TBanRec& aBanSet,
                TArrayString& /*BranchLosn*/) {
    Refund r{ArrayText, slRecord};
    r.Common("RDDATA_YY", "RDDATA_MM", aBanSet);
    r.Listed("DEBT_SERIAL_NO", "APPR_NUM", aBanSet);
    r.Amount("PROD_PR", -16, 21010);
    r.Amount("PRDO_AMT", -17, 21010);
    r.Amount("DEB_AMT", -18, 1000);
    return ArrayText;
}

TRtn& FormatT06(TRtn& ArrayText, vkr::TRecordValues& slRecord, TBanRec& aBanSet,
                TArrayString& /*BranchLosn*/) {
    Refund r{ArrayText, slRecord};
    r.Common("RPDATA_YY", "RPDATA_MM", aBanSet);
    r.Listed("PAY_SERIAL_NO", "RE_FORM_NUM", aBanSet);
    r.Amount("PROD_PR", -16, -1);
    r.Amount("PRDO_AMT", -17, -1);
    r.Amount("RPAY_AMT", -18, -1);
    r.Date("RPAY_YY", "RPAY_MMDD", 20, 21);
    return ArrayText;
}

// --- court-auction vouchers ----------------------------------------------------------------

TRtn& FormatAUC(TRtn& ArrayText, const TAuctionRecord& rec, TBanRec& aBanSet, TArrayString& BranchLosn) {
    const std::string &HSN_CD = rec.HSN_CD, &BL_YM = rec.BL_YM, &BAN = rec.BAN,
                      &VAT_LOSN_X9 = rec.VAT_LOSN_X9, &CB_NO_1 = rec.CB_NO_1, &CB_NO_2 = rec.CB_NO_2,
                      &CB_NO_3 = rec.CB_NO_3, &CB_NO_4 = rec.CB_NO_4, &GOODS_NAME = rec.GOODS_NAME,
                      &OWNER_BAN = rec.OWNER_BAN, &OWNER_NAME = rec.OWNER_NAME, &AUC_DATE = rec.AUC_DATE,
                      &AUC_AMT = rec.AUC_AMT, &CERT_DATE = rec.CERT_DATE, &PRS_AMT = rec.PRS_AMT,
                      &PRS_TAX = rec.PRS_TAX;
    Check c(ArrayText, StartPosition(ArrayText));
    c.Outer([&] {
        Holder(c, {-1, "[-1]", -2, -3}, BAN, HSN_CD, VAT_LOSN_X9, BL_YM, aBanSet, BranchLosn);
        c.Field({-11}, "[-11]", [&] {
            if (Blank(CB_NO_1)) c.Add(-11);
        });
        c.Field({-12}, "[-12]", [&] {
            if (!All_Number(CB_NO_2) || CB_NO_2 == "000") c.Add(-12);
        });
        c.Field({-22}, "[-22]", [&] {
            if (Blank(CB_NO_3)) c.Add(-22);
        });
        c.Field({-13}, "[-13]", [&] {
            if (!All_Number(vkr::TrimControlView(CB_NO_4, vkr::TrimEnds::Right))) c.Add(-13);
        });
        c.Field({-23}, "[-23]", [&] {
            if (Blank(GOODS_NAME)) c.Add(-23);
        });
        c.Field({-15}, "[-15]", [&] {
            if (!Verify_Ban(OWNER_BAN)) c.Add(-15);
        });
        c.Field({-16}, "[-16]", [&] {
            if (Blank(OWNER_NAME)) c.Add(-16);
        });
        c.Field({-17}, "[-17]", [&] {
            if (!All_Number(AUC_DATE) || !RocDateValid(AUC_DATE))
                c.Add(-17);
            else if (BL_YM < AUC_DATE.substr(0, 5))
                c.Add(-19);
        });
        c.Field({-20}, "[-20]", [&] {
            if (!All_Number(CERT_DATE) || !RocDateValid(CERT_DATE)) {
                c.Add(-20);
                return;
            }
            std::string r = FnChkAUC_And_CERT_DATE(BL_YM, CERT_DATE, gApplyByMonth);
            if (r == "1" || r == "2" || r == "3") c.Add(-21);
        });
        auto digits = [&](const std::string& v, int code, const char* tag) {
            c.Field({code}, tag, [&] {
                if (!All_Number(v)) c.Add(code);
            });
        };
        digits(AUC_AMT, -40, "[-40]");
        digits(PRS_AMT, -42, "[-42]");
        digits(PRS_TAX, -46, "[-46]");
        c.Field({-47}, "[-47]", [&] {
            std::string message;
            Lookups().FnChkPRS_Tax(AUC_AMT, PRS_AMT, message, PRS_TAX);
            if (!message.empty())
                c.Add(-47);
            else if (LPad(PRS_AMT, 14, "0") != LPad(Lookups().FnCalPRS_AMT(AUC_AMT, PRS_TAX), 14, "0"))
                c.Add(-42);
        });
        c.Field({-48}, "[-48]", [&] {
            if (AUC_DATE > CERT_DATE) c.Add(-48);
        });
    });
    return ArrayText;
}

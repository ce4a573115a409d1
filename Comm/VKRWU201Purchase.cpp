// Purchase records, formats 21 to 29.
#include "Comm/VKRWU201Steps.h"

using namespace vkr::valid;

namespace {

// --- purchase records ------------------------------------------------------------------

struct Purchase {
    // Tests purchase records of formats 21 to 29 and adds negative error codes for the rules a
    // record breaks. RunPurchase refreshes the branch lists, looks up the rate, pads the period
    // and hands one Purchase to the tests of the chosen format; formats 28 and 29 go through
    // RunCertificate first, which blanks the fields they do not use. Purchase holds the record's
    // fields and the shared steps, and the Format functions choose which steps run and in what
    // order. The order matters because SummarySeller can empty seller for the steps after it,
    // while adding a code does not stop the steps that follow.
    Check& c;
    std::string ym;
    // The string references point into the record given to RunPurchase, so a Purchase must not
    // outlive that record.
    const std::string& word;
    const std::string& format;
    const std::string& no;
    const std::string& other;
    // Parsed with a default of 0, so amount text that is not a number is tested as zero; tax is
    // read the same way.
    std::int64_t amt;
    const std::string& ded;
    std::int64_t tax;
    const std::string& sumMk;
    const std::string& sum;
    std::string seller; // some steps empty it for the rest of the call
    const std::string& buyer;
    const std::string& losn;
    const std::string& levy;
    const std::string& spTax;
    const std::string& tabaco;
    TBanRec& ban;
    TArrayString& branchLosn;
    bool fromCheck;
    double rate;

    // The invoice is blank (track and number).
    bool NoInvoice() const { return Blank(word) && Blank(no); }

    // period age
    bool OldFails(const std::string& fmt = {}) const { return OldYM(gDATAYM, ym, ban.APPY_MK, fmt) != 0; }
    // period of filing
    bool ThisFails() const { return !ThisYM(gDATAYM, ym, gApplyByMonth); }
    // When a period out of range also gets -9.
    enum class Nine { Always, Never, NoOther, BlankOther };
    // The period step: fails tells whether the record's period is out of range.
    template <class Fails> void Period(Fails&& fails, Nine nine) {
        // The period test runs inside the step, not before it. NoOther adds -9 only when the
        // voucher text has no characters, while BlankOther also adds it for text that Blank
        // accepts, such as a padded field.
        c.Field({-4}, "[-4]", [&] {
            if (!fails()) return;
            c.Add(-4);
            if (nine == Nine::Always || (nine == Nine::NoOther && other.empty()) ||
                (nine == Nine::BlankOther && Blank(other)))
                c.Add(-9);
        });
    }
    // buyer and seller
    void Parties(bool sellerMust) {
        Buyer();
        Seller(sellerMust);
    }
    // tax registration number, no guard of its own
    void Losn() {
        if (!LosnFits(buyer, losn, branchLosn)) c.Add(-2);
    }
    // buyer BAN
    void Buyer() {
        // The buyer is the filing side of a purchase, so it must be present, well formed and found
        // among the branches; one -25 covers all three.
        c.Field({-25}, "[-25]", [&] {
            if (!(PassBanWithFormat(buyer, true) && InBranches(buyer))) c.Add(-25);
        });
    }
    // seller BAN
    void Seller(bool must) {
        // The two tests are independent. The comparison with the buyer also runs when must is
        // false, so an optional seller still fails if it repeats the buyer's number.
        c.Field({-7}, "[-7]", [&] {
            if (!PassBanWithFormat(seller, must)) c.Add(-7);
            if (seller == buyer) c.Add(-7);
        });
    }
    // form of an other voucher; errors in it are ignored
    void OtherForm() {
        // Characters are tested on the trimmed text, but head is the first two bytes of the raw
        // text, with min covering shorter values. A voucher with bad characters gets -40 if a Big5
        // lead byte is in head and -11 otherwise. One with good characters still gets -11 when it
        // starts with two capitals, so "AB123" fails and "12345" passes.
        c.Quiet([&] {
            std::string_view t = vkr::TrimControlView(other);
            std::string_view head = std::string_view(other).substr(0, std::min<std::size_t>(2, other.size()));
            if (!ChkEngNum(t)) {
                bool dbcs = false;
                // The cast below keeps bytes above 0x7F from becoming negative where char is
                // signed.
                for (char ch : head)
                    if (vkr::IsBig5LeadByte(static_cast<unsigned char>(ch))) dbcs = true;
                c.Add(dbcs ? -40 : -11);
            } else if (!Blank(other) && Verify_AllUpper(head)) {
                c.Add(-11);
            }
        });
    }
    // invoice; returns false when it failed, after appending its code when
    // append is set
    bool InvoiceOk(bool append = true) {
        // The number is tested only after the track has passed, so at most one code comes out: -9
        // for the track, or -10 for the number under a good track. Callers pass append as false to
        // report either failure under a code of their own.
        bool w = Lookups().Verify_INVOWORD(word, ym, format);
        bool n = w && ValidInvoiceNo(no);
        if (w && n) return true;
        if (append) c.Add(w ? -10 : -9);
        return false;
    }
    // an invoice of an older period: the track known for one of the formats
    void InvoiceOld(const std::string& list) {
        // The record's period plays no part here; the track only has to be known for one of the
        // formats in list. As in InvoiceOk, a bad track hides a bad number.
        if (!(Verify_AllUpper(word) && Lookups().Check5YearINVO_TRACK(word, list)))
            c.Add(-9);
        else if (!ValidInvoiceNo(no))
            c.Add(-10);
    }
    // levy type
    void Levy() {
        c.Field({-13}, "[-13]", [&] { LevyTest(); });
    }
    // Kept apart from Levy so that formats 27 to 29 can run it inside a step of their own,
    // together with further levy tests.
    void LevyTest() {
        if (!In(First(levy), "123")) c.Add({-13, -14});
    }
    // deduction code
    void Deduction() {
        // Codes 1 and 2 cannot go with levy type 2 or 3. For example, code 1 with levy 2 gives -13
        // and -15, code 3 with levy 2 passes, and code 5 gives -15 alone.
        c.Field({-15}, "[-15]", [&] {
            char d = First(ded);
            if (!In(d, "1234"))
                c.Add(-15);
            else if (In(d, "12") && In(First(levy), "23"))
                c.Add({-13, -15});
        });
    }
    // special tax rate
    void SpecialRate() {
        c.Field({-16}, "[-16]", [&] {
            if (!Blank(spTax)) c.Add(-16);
        });
    }
    // customs-clearance mark
    void Customs() {
        c.Field({-18}, "[-18]", [&] {
            if (!Blank(tabaco)) c.Add(-18);
        });
    }
    // the tax step
    void Tax() {
        c.Field({-12}, "[-12]", [&] { TaxTest(); });
    }
    // the marks that must stay blank on a purchase
    void Marks() {
        SpecialRate();
        Customs();
    }
    // deduction code and the blank marks
    void Closing() {
        Deduction();
        Marks();
    }
    // An invoice or an other voucher, exactly one of them; code when neither
    // or both.
    bool InvoiceXorOther(int code) {
        // Both sides tell whether a part is absent, so they differ only when exactly one is
        // present. With both present it compares false with false, with neither true with true,
        // and both cases add the code. Callers go on to test the invoice or the voucher only after
        // a true result.
        if (SpaceOrZeroBoth(word, no) != SpaceOrZero(other)) return true;
        c.Add(code);
        return false;
    }
    // The seller of a summary: "00000000" stands for none.
    void SummarySeller() {
        // This changes the member, so its place in the order counts. Format22 tests the parties
        // before it and still sees the zeros there; formats 25 to 27 call it before their seller
        // test, which then sees an empty seller.
        if (seller == "00000000") seller.clear();
    }
    // tax
    void TaxTest() {
        // Other levy types are skipped because the levy step already reports them. The code comes
        // from Valid_MainTax and need not be -12.
        if (In(First(levy), "123")) {
            int code = Valid_MainTax(format, levy, fromCheck, static_cast<double>(amt),
                                     static_cast<double>(tax), rate);
            if (code != 0) c.Add(code);
        }
    }
    // utility carrier number
    void CarrierNo() {
        // A carrier number has ten characters, capitals or digits, and starts with BB:
        // "BB12345678" passes and "bb12345678" gets -41. A well-formed number still gets -4 when
        // the record's period is later than the filing period; the periods are compared as text,
        // which relies on equal widths.
        if (other.size() == 10 && other.compare(0, 2, "BB") == 0 && ChkUpperEngNum(other)) {
            if (ym > gDATAYM) c.Add(-4);
        } else {
            c.Add(-41);
        }
    }
    // The count of a summary.
    std::int64_t Count() const { return StrToInt64Def(sum, 0); }
    // The step of formats 21 and 24: no summaries.
    void NoSummary() {
        // With a blank mark, a count other than 0 gives -8; a filled mark gives -30 whatever the
        // count. Count text that is not a number reads as 0 and passes.
        c.Field({-8}, "[-8]", [&] {
            if (Blank(sumMk) && Count() == 0) return;
            c.Add(Blank(sumMk) ? -8 : -30);
        });
    }
    // The summary test of formats 26 and 27.
    void AlwaysSummary() {
        // SummarySeller comes before the seller test so that "00000000" is taken as no seller. A
        // summary must cover at least two vouchers, so a count of 1 gives -8 and -17. Without the
        // mark A neither seller nor count is looked at here.
        c.Field({-8, -17}, "[-8-17]", [&] {
            if (sumMk == "A") {
                SummarySeller();
                if (!PassBanWithFormat(seller, false)) c.Add(-7);
                if (Count() <= 1) c.Add({-8, -17});
            } else {
                c.Add(-17);
            }
        });
    }
    // The seller of a record that may be a summary, as formats 22 and 25 test it
    // with a blank mark.
    void SellerOfSingle() {
        // A blank seller passes, eight characters must form a valid number, and other lengths are
        // treated as a count or mark error: "1234567" gives -8 and -17, not -7.
        std::string_view t = vkr::TrimControlView(seller);
        if (t.size() == 8 && !PassBanWithFormat(std::string(t), true))
            c.Add(-7);
        else if (t.size() != 8 && !t.empty())
            c.Add({-8, -17});
    }
    // The value is an argument because Purchase has no field for it; the formats that use this
    // step capture rec to pass it in.
    void Reserved(const std::string& space) {
        c.Field({-32}, "[-32]", [&] {
            if (!Blank(space)) c.Add(-32);
        });
    }
    // Average tax per voucher of a summary.
    void AverageTax() {
        // The limit is 500 per voucher and 500 itself passes: a tax of 1200 over 2 vouchers is 600
        // and gives -23, while 1000 over 2 does not. Count text that is not a number is taken as
        // 1, so the whole tax is then held to the limit.
        if (tax != 0 && Divide(static_cast<double>(tax), static_cast<double>(StrToInt64Def(sum, 1))) > 500)
            c.Add(-23);
    }
};

// The preparation of a purchase validator (branch lists, rate, period) and
// the run of its tests.
template <class Tests>
TRtn& RunPurchase(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
                  TArrayString& BranchLosn, bool fromCheck, Tests&& tests) {
    // Must come before the tests, because Losn and the branch test of Buyer depend on the lists.
    RefreshBranches(MyBAN, aBanSet, BranchLosn);
    // Looked up once per record and shared by all tax tests through the rate field.
    double rate = RateThroughText(Lookups().GetTaxRate(rec.LEVY_TP, ""));
    // Padding makes text comparison of periods follow time: "9912" becomes "09912" and sorts
    // before "10501", whereas unpadded it would sort after it.
    std::string ym = LPad(rec.DATAYM, 5, "0");
    Check c(ArrayText, StartPosition(ArrayText));
    c.Outer([&] {
        // The values are matched to the fields by position. Many neighbours are strings, so a
        // swapped pair would still compile and the wrong field would be tested; keep this list in
        // step with the declarations.
        Purchase p{c,
                   ym,
                   rec.INVO_TRACK,
                   rec.FORMAT_CD,
                   rec.INVO_B_NO,
                   rec.OTH_VOUCH_NO,
                   StrToInt64Def(rec.SALE_AMT, 0),
                   rec.CREDIT_DED_CD,
                   StrToInt64Def(rec.BUSI_TAX_N10, 0),
                   rec.SUMY_MK,
                   rec.SUMY_CNT,
                   rec.SELLER_BAN,
                   rec.BUYER_BAN,
                   rec.LOSN,
                   rec.LEVY_TP,
                   rec.SP_TAX_RATE,
                   rec.SALE_TABACO,
                   aBanSet,
                   BranchLosn,
                   fromCheck,
                   rate};
        tests(p);
    });
    return ArrayText;
}

// The quotation marks and commas are part of the value handed to Check5YearINVO_TRACK, so a new
// format must be added in the same form.
const std::string kList212325 = "\"21\",\"23\",\"25\"";
const std::string kList2224 = "\"22\",\"24\"";

} // namespace

// --- purchase records --------------------------------------------------------------------

TRtn& Format21(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck) {
    return RunPurchase(ArrayText, rec, MyBAN, aBanSet, BranchLosn, fromCheck, [](Purchase& p) {
        Check& c = p.c;
        p.Period([&] { return p.OldFails(); }, Purchase::Nine::Always);
        p.Losn();
        p.NoSummary();
        p.Buyer();
        // The invoice and the voucher are tested separately, so a bad track together with a filled
        // voucher gives both -9 and -11.
        c.Field({-9, -10, -11}, "[-9,-10,-11]", [&] {
            p.InvoiceOk();
            if (!SpaceOrZero(p.other)) c.Add(-11);
        });
        p.Seller(true);
        p.Levy();
        p.Tax();
        p.Closing();
    });
}

namespace {

// The two tax passes of format 22.
void Format22Tax(Purchase& p, bool first) {
    // The first pass uses Valid_TaxDedu and stops early for levy 2 or 3 with tax; the second uses
    // Valid_MainTax and covers only levy 1 to 3. The invoice branch is common to both, so a levy 1
    // record with an invoice and a tax of 50 reaches Add(-12) in each pass.
    Check& c = p.c;
    c.Field({-12}, "[-12]", [&] {
        if (first && !p.levy.empty() && In(p.levy[0], "23") && p.tax != 0) {
            c.Add({-13, -29});
            return;
        }
        if (!first && !In(First(p.levy), "123")) return;
        // With an invoice the record cannot be a summary, needs a valid seller and carries no tax.
        // Without one the seller is optional, as the last test of the pass shows.
        if (!p.NoInvoice()) {
            if (p.sumMk == "A") c.Add(-17);
            if (!PassBanWithFormat(p.seller, true)) c.Add(-7);
            if (p.tax != 0) c.Add(-12);
            return;
        }
        // In both passes a zero tax suppresses the code, so only a wrong tax that was actually
        // claimed is reported.
        if (first) {
            if (!Valid_TaxDedu(p.fromCheck, p.levy, static_cast<double>(p.amt), static_cast<double>(p.tax),
                               p.rate) &&
                p.tax != 0)
                c.Add(-12);
        } else {
            int code = Valid_MainTax(p.format, p.levy, p.fromCheck, static_cast<double>(p.amt),
                                     static_cast<double>(p.tax), p.rate);
            if (code != 0 && p.tax != 0) c.Add(code);
        }
        if (!PassBanWithFormat(p.seller, false)) c.Add(-7);
    });
}

} // namespace

TRtn& Format22(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck) {
    return RunPurchase(ArrayText, rec, MyBAN, aBanSet, BranchLosn, fromCheck, [&](Purchase& p) {
        Check& c = p.c;
        // OtherForm and the seller test of Parties run while seller still has its original text,
        // before the summary step below may clear it.
        p.OtherForm();
        p.Period([&] { return p.OldFails(); }, Purchase::Nine::NoOther);
        p.Losn();
        p.Parties(false);
        c.Field({-9, -10}, "[-9,-10]", [&] {
            // A summary must rest on an other voucher, or it gets -22. A single record needs
            // exactly one of invoice and voucher, and an invoice that fails gets -9 whether the
            // track or the number is wrong.
            if (p.sumMk == "A") {
                if (Blank(p.other)) c.Add(-22);
            } else if (p.InvoiceXorOther(-21) && Blank(p.other) && !p.InvoiceOk(false)) {
                c.Add(-9);
            }
        });
        c.Field({-17}, "[-17]", [&] {
            if (p.sumMk != "A" && !Blank(p.sumMk)) {
                c.Add(-17);
            } else if (Blank(p.sumMk)) {
                p.SellerOfSingle();
            } else {
                p.SummarySeller();
                std::int64_t n = p.Count();
                // A summary's seller only has to be digits or blank in this step. A count of 1 or
                // less gives -8 and -17, and the seller is then not tested here.
                if (n > 1) {
                    if (!(Blank(p.seller) || All_Number(p.seller))) c.Add(-7);
                } else {
                    c.Add({-8, -17});
                }
            }
        });
        p.Reserved(rec.SPACE);
        Format22Tax(p, true);
        Format22Tax(p, false);
        p.Levy();
        p.Closing();
    });
}

TRtn& Format23(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck) {
    return RunPurchase(ArrayText, rec, MyBAN, aBanSet, BranchLosn, fromCheck, [](Purchase& p) {
        Check& c = p.c;
        // A record without an invoice skips the period test altogether; the && keeps ThisFails
        // from being called for it.
        p.Period([&] { return !p.NoInvoice() && p.ThisFails(); }, Purchase::Nine::Always);
        p.Losn();
        // Like NoSummary, but a filled mark gives -17 instead of -30.
        c.Field({-8}, "[-8]", [&] {
            if (Blank(p.sumMk) && p.Count() == 0) return;
            c.Add(Blank(p.sumMk) ? -8 : -17);
        });
        p.Parties(true);
        c.Field({-9, -10, -11}, "[-9,-10,-11]", [&] {
            // From period 10501 on, a record may carry a carrier number in place of the invoice
            // but not both, and -42 ends the step. For an earlier period such as "10412", the
            // invoice is required and a filled voucher gets -11.
            if (p.ym >= "10501") {
                if (!p.InvoiceXorOther(-42))
                    return;
                else if (Blank(p.other))
                    p.InvoiceOld(kList212325);
                else
                    p.CarrierNo();
            } else {
                p.InvoiceOld(kList212325);
                if (!Blank(p.other)) c.Add(-11);
            }
        });
        p.Tax();
        p.Levy();
        p.Closing();
    });
}

TRtn& Format24(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck) {
    return RunPurchase(ArrayText, rec, MyBAN, aBanSet, BranchLosn, fromCheck, [](Purchase& p) {
        Check& c = p.c;
        p.OtherForm();
        // Held to the filing period, not to the age rule of formats 21 and 22; -9 is added only
        // when there is no voucher that could stand in for the invoice.
        p.Period([&] { return p.ThisFails(); }, Purchase::Nine::BlankOther);
        p.Losn();
        p.NoSummary();
        p.Parties(true);
        // The invoice is tested only once the step knows that it and the voucher are not both
        // present or both absent; otherwise -21 is the sole code.
        c.Field({-9, -10}, "[-9,-10]", [&] {
            if (p.InvoiceXorOther(-21) && p.other.empty()) p.InvoiceOld(kList2224);
        });
        p.Levy();
        p.Tax();
        p.Closing();
    });
}

TRtn& Format25(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck) {
    return RunPurchase(ArrayText, rec, MyBAN, aBanSet, BranchLosn, fromCheck, [&](Purchase& p) {
        Check& c = p.c;
        // A record without an invoice is exempt from the age test, which is run here with the
        // format passed to OldYM.
        p.Period([&] { return !p.NoInvoice() && p.OldFails("25"); }, Purchase::Nine::Always);
        p.Losn();
        // Mark B is accepted without a look at seller or count, a blank mark means a single
        // record, and A means a summary of at least two. Another mark gives -17.
        c.Field({-8, -7}, "[-7,-8]", [&] {
            if (p.sumMk != "A" && !Blank(p.sumMk)) {
                if (p.sumMk != "B") c.Add(-17);
            } else if (Blank(p.sumMk)) {
                p.SellerOfSingle();
            } else {
                p.SummarySeller();
                if (!PassBanWithFormat(p.seller, false)) c.Add(-7);
                if (p.Count() <= 1) c.Add({-8, -17});
            }
        });
        p.Reserved(rec.SPACE);
        p.Buyer();
        // Uses seller as the step above left it, so a summary whose seller was "00000000" is
        // tested as having none. Only mark A makes the seller optional.
        c.Field({-7}, "[-7]", [&] {
            if (!PassBanWithFormat(p.seller, p.sumMk != "A")) c.Add(-7);
            if (p.seller == p.buyer) c.Add(-7);
        });
        c.Field({-9, -10, -11}, "[-9,-10,-11]", [&] {
            if (p.ym >= "10501") {
                if (!p.InvoiceXorOther(-42))
                    return;
                else if (Blank(p.other))
                    p.InvoiceOk();
                else
                    p.CarrierNo();
            } else if (p.other.compare(0, 2, "BB") == 0) {
                c.Add(-4);
            } else {
                p.InvoiceOk();
                if (!Blank(p.other)) c.Add(-11);
            }
        });
        // The average applies to mark A only; for a single record the count would not be a
        // meaningful divisor.
        c.Field({-12}, "[-12]", [&] {
            p.TaxTest();
            if (p.sumMk == "A") p.AverageTax();
        });
        p.Levy();
        p.Closing();
    });
}

TRtn& Format26(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck) {
    return RunPurchase(ArrayText, rec, MyBAN, aBanSet, BranchLosn, fromCheck, [&](Purchase& p) {
        Check& c = p.c;
        p.Period([&] { return p.OldFails(); }, Purchase::Nine::Always);
        p.Losn();
        // Has to precede Parties, so that a seller of "00000000" is already cleared when the
        // seller is tested.
        p.AlwaysSummary();
        p.Reserved(rec.SPACE);
        p.Parties(false);
        c.Field({-9, -10, -11}, "[-9-10-11]", [&] {
            p.InvoiceOk();
            if (!Blank(p.other)) c.Add(-11);
        });
        c.Field({-12}, "[-12]", [&] {
            p.TaxTest();
            // No test of the mark is needed, since a record of this format without A has already
            // been given -17.
            p.AverageTax();
        });
        p.Levy();
        p.Closing();
    });
}

TRtn& Format27(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck) {
    return RunPurchase(ArrayText, rec, MyBAN, aBanSet, BranchLosn, fromCheck, [&](Purchase& p) {
        Check& c = p.c;
        p.OtherForm();
        p.Period([&] { return p.OldFails(); }, Purchase::Nine::BlankOther);
        p.Losn();
        p.AlwaysSummary();
        p.Reserved(rec.SPACE);
        p.Parties(false);
        // A failed invoice gets -9 for track and number alike; with a voucher in its place the
        // invoice is not tested.
        c.Field({-9, -10}, "[-9,-10]", [&] {
            if (p.InvoiceXorOther(-21) && Blank(p.other) && !p.InvoiceOk(false)) c.Add(-9);
        });
        c.Field({-13}, "[-13]", [&] {
            if (Blank(p.levy))
                c.Add({-13, -14});
            else
                p.LevyTest();
        });
        p.Deduction();
        c.Field({-12}, "[-12]", [&] {
            const double R = p.rate, A = static_cast<double>(p.amt), T = static_cast<double>(p.tax);
            // Extracts the tax contained in a tax-inclusive amount, A * R / (1 + R), rounds it and
            // divides by the count. With A 105000, R 0.05 and a count of 5, that is 5000 / 5 =
            // 1000, which is over 500 and gives -23; a count of 10 gives exactly 500 and passes.
            auto inclusive = [&] {
                return Divide(static_cast<double>(NewRound(Divide(A * R, 1 + R))),
                              static_cast<double>(StrToInt64Def(p.sum, 0)));
            };
            // Averages the stated tax and rounds after dividing, whereas inclusive rounds before.
            // Count text that is not a number is taken as 1.
            auto perVoucher = [&] {
                return NewRound(Divide(T, static_cast<double>(StrToInt64Def(p.sum, 1))));
            };
            // The first matching case decides. Levy 2 or 3 with tax ends here; a record with an
            // invoice must have no tax and a numeric count; after that the record has no invoice
            // and its tax is checked against the amount.
            if (!p.levy.empty() && In(p.levy[0], "23") && T != 0) {
                c.Add({-13, -29});
            } else if (!p.NoInvoice()) {
                if (T != 0)
                    c.Add(-12);
                else if (!All_Number(p.sum))
                    c.Add({-8, -23});
                else if (inclusive() > 500)
                    c.Add(-23);
            } else if (Valid_TaxDedu(p.fromCheck, p.levy, A, T, R)) {
                if (perVoucher() > 500) c.Add(-23);
            } else if (T == 0) {
                // A zero tax is not an error in itself, but the tax contained in the amount is
                // still held to the limit per voucher.
                if (inclusive() > 500) c.Add(-23);
            } else {
                if (perVoucher() > 500) c.Add(-23);
                c.Add(-12);
            }
        });
        // Called alone because Deduction has already run above the tax step; Closing would run it
        // twice.
        p.Marks();
    });
}

namespace {

// certificate number.
void CertificateNo(Check& c, const std::string& no) {
    std::string_view t = vkr::TrimControlView(no);
    // The length test comes first so that reading the third character is always in range. Only the
    // first failing case adds its code: "AB2345" has six characters and gives -36, while a third
    // character of 1 gives -20 at full length too. The letters-and-digits test below is separate
    // and can add a further -20.
    if (t.size() < 4)
        c.Add(-20);
    else if (t.find(' ') != std::string_view::npos)
        c.Add(-20);
    else if (t[2] == '1')
        c.Add(-20);
    else if (t.size() != 14)
        c.Add(-36);
    if (!ChkEngNum(t)) c.Add(-20);
}

// The count field of a certificate record.
void CertificateCount(Purchase& p) {
    // The count must be left empty after trimming: "0000" gives -8 and another value such as "3"
    // gives -43. The mark is tested on its own, so -17 can come with either.
    p.c.Field({-8, -17}, "[-8-17]", [&] {
        if (!Blank(p.sumMk)) p.c.Add(-17);
        std::string_view n = vkr::TrimControlView(p.sum);
        if (n == "0000")
            p.c.Add(-8);
        else if (!n.empty())
            p.c.Add(-43);
    });
}

// Formats 28 and 29 carry a certificate number in place of the invoice, the
// other voucher and the seller.
template <class Tests>
TRtn& RunCertificate(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
                     TArrayString& BranchLosn, bool fromCheck, Tests&& tests) {
    // The copy lets fields be cleared without touching the caller's record. It must live until
    // RunPurchase returns, because Purchase refers into it. The certificate number is still read
    // from rec.
    TPurchaseRecord r = rec;
    r.INVO_TRACK.clear();
    r.INVO_B_NO.clear();
    r.OTH_VOUCH_NO.clear();
    r.SELLER_BAN.clear();
    return RunPurchase(ArrayText, r, MyBAN, aBanSet, BranchLosn, fromCheck,
                       [&](Purchase& p) { tests(p, rec.CS_COLL_VAT_NO); });
}

} // namespace

TRtn& Format28(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck) {
    return RunCertificate(ArrayText, rec, MyBAN, aBanSet, BranchLosn, fromCheck,
                          [](Purchase& p, const std::string& cert) {
                              Check& c = p.c;
                              p.Period([&] { return p.OldFails(); }, Purchase::Nine::Never);
                              p.Losn();
                              p.Buyer();
                              CertificateCount(p);
                              // LevyTest accepts 2, so the extra test is what excludes it; here 1
                              // and 3 remain.
                              c.Field({-13}, "[-13]", [&] {
                                  p.LevyTest();
                                  if (First(p.levy) == '2') c.Add(-26);
                              });
                              c.Quiet([&] { CertificateNo(c, cert); });
                              p.Deduction();
                              c.Field({-12}, "[-12]", [&] {
                                  // Levy 2 already has -26, so its tax is not tested.
                                  if (In(First(p.levy), "13")) p.TaxTest();
                              });
                              p.Marks();
                          });
}

TRtn& Format29(TRtn& ArrayText, const TPurchaseRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn, bool fromCheck) {
    return RunCertificate(ArrayText, rec, MyBAN, aBanSet, BranchLosn, fromCheck,
                          [](Purchase& p, const std::string& cert) {
                              Check& c = p.c;
                              p.Period([&] { return p.ThisFails(); }, Purchase::Nine::Never);
                              p.Losn();
                              p.Buyer();
                              CertificateCount(p);
                              // Stricter than format 28: levy 3 also gets -26, which leaves only
                              // 1.
                              c.Field({-13}, "[-13]", [&] {
                                  p.LevyTest();
                                  if (In(First(p.levy), "23")) c.Add(-26);
                              });
                              // Runs as a step of its own with code -20, where format 28 runs the
                              // same test under Quiet.
                              c.Field({-20}, "[-20]", [&] { CertificateNo(c, cert); });
                              p.Deduction();
                              c.Field({-28}, "[-28]", [&] { p.TaxTest(); });
                              p.Marks();
                          });
}

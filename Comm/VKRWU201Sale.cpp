// Sale records, formats 31 to 38.
#include "Comm/VKRWU201Steps.h"

using namespace vkr::valid;

namespace {

// --- sale records ----------------------------------------------------------------------

struct Sale {
    Check& c;
    // The string references point into the record given to RunSale, which must outlive the tests.
    // Unlike in Purchase, seller is a reference too, because no step changes it.
    const std::string& format;
    std::string ym;
    const std::string& buyer;
    const std::string& losn;
    const std::string& seller;
    const std::string& track;
    const std::string& no;
    const std::string& other;
    // Last number of a summarised range that starts at no; EndNumber and Summary compare the two.
    const std::string& endNo;
    // Amount text that is not a number is read as 0, and so is tax.
    std::int64_t amt;
    const std::string& levy;
    std::int64_t tax;
    const std::string& spTax;
    const std::string& sumMk;
    const std::string& tabaco;
    TArrayString& branchLosn;

    char L() const { return First(levy); }
    // Levy types D and F mark records without a sale: no amount, no tax and no buyer are allowed
    // on them.
    bool Void() const { return In(L(), "DF"); }
    // Trims the mark before comparing, so it can accept an A with padding that the plain
    // comparisons of sumMk with "A" reject.
    bool SummaryA() const { return vkr::TrimControlView(sumMk) == "A"; }

    // tax registration number, unguarded
    void Losn() {
        // On a sale the filing side is the seller, so the number is matched with the seller, where
        // Purchase matches it with the buyer.
        if (!LosnFits(seller, losn, branchLosn)) c.Add(-2);
    }
    // period
    void Period(bool previousAllowed, bool nineOnlyWithoutOther) {
        // With nineOnlyWithoutOther set, a record out of range gets -4 alone if it has an other
        // voucher, and -4 and -9 if it has none.
        c.Field({-4}, "[-4]", [&] {
            bool ok = previousAllowed ? LastOrThisYM(gDATAYM, ym, gApplyByMonth)
                                      : ThisYM(gDATAYM, ym, gApplyByMonth);
            if (ok) return;
            c.Add(-4);
            if (!nineOnlyWithoutOther || Blank(other)) c.Add(-9);
        });
    }
    // period and tax registration number
    void Opening(bool previousAllowed, bool nineOnlyWithoutOther) {
        Period(previousAllowed, nineOnlyWithoutOther);
        Losn();
    }
    // buyer and seller
    void Parties() {
        Buyer();
        Seller();
    }
    // The summary mark of a record that is never a summary, in its guard.
    void NoSummaryStep() {
        c.Field({-30}, "[-30]", [&] { NoSummaryMark(); });
    }
    // The tax of a taxed record; a void one carries none.
    void TaxOrVoid() {
        // VoidCheck returns at once unless the levy is D or F, so an unknown levy type adds
        // nothing here and is left to the levy step.
        c.Field({-12}, "[-12]", [&] {
            if (In(L(), "123"))
                MainTax();
            else
                VoidCheck();
        });
    }
    // The tax step of a record that may be void: taxed runs in the tax guard,
    // then the zero-rate test.
    template <class Taxed> void TaxUnlessVoid(bool endTest, Taxed&& taxed) {
        // A void record never reaches taxed, so the callers' tests need not consider D and F. The
        // void test runs outside the tax step, and the zero-rate test follows in a step of its
        // own.
        if (Void()) {
            VoidCheck(endTest);
            return;
        }
        c.Field({-12}, "[-12]", taxed);
        ZeroRateTax();
    }
    // The special rate left blank and the customs-clearance mark.
    void Marks(bool customsByLevy) {
        SpecialBlank();
        if (customsByLevy)
            CustomsByLevy();
        else
            CustomsBlank();
    }
    // buyer
    void Buyer(bool with37 = true, bool skip5OnSummary = false) {
        // The buyer may be missing, but a filled one must be valid, differ from the seller and not
        // appear on a void record; all of these share one -5. with37 and skip5OnSummary switch the
        // two halves independently, so a format 37 summary skips -5 and still runs Buyer37.
        c.Field({-5}, "[-5]", [&] {
            if (!(skip5OnSummary && SummaryA())) {
                if (!PassBanWithFormat(buyer, false) || buyer == seller || (Void() && !Blank(buyer)))
                    c.Add(-5);
            }
            if (with37) Buyer37();
        });
    }
    // Eight zeros are refused on a single record of levy 1 to 3, while a filled summary mark lets
    // them through. It opens no step, so that Buyer and Format35 can run it inside theirs.
    void Buyer37() {
        if (Blank(sumMk) && In(L(), "123") && buyer == "00000000") c.Add(-37);
    }
    // seller
    void Seller() {
        c.Field({-27}, "[-27]", [&] {
            if (!(PassBanWithFormat(seller, true) && InBranches(seller))) c.Add(-27);
        });
    }
    // The invoice test without the other-voucher test.
    void InvoiceOnly(const std::string& ymOfTrack) {
        // The number is tested only under a valid track, so there is one code at most: -9 for the
        // track, else -10.
        bool w = Lookups().Verify_INVOWORD(track, ymOfTrack, format);
        bool n = w && ValidInvoiceNo(no);
        if (!(w && n)) c.Add(w ? -10 : -9);
    }
    // invoice
    void Invoice(bool otherMustBeBlank) {
        c.Field({-9, -10, -11}, "[-9-10-11]", [&] {
            InvoiceOnly(ym);
            // Formats that pass true demand a blank voucher; the others also accept one filled
            // with zeros.
            if (otherMustBeBlank ? !Blank(other) : !SpaceOrZero(other)) c.Add(-11);
        });
    }
    // The end number of a summarised range.
    void EndNumber() {
        // The comparison is strict and made on text, so a range needs at least two numbers: from
        // "12345601" to "12345650" passes, and an end equal to the start gives -6.
        if (!(ValidInvoiceNo(endNo) && endNo > no)) c.Add(-6);
    }
    // summary
    void Summary() {
        // Without a mark the end number may be blank, zeros or a repeat of the start; another
        // value would describe a range and gives -6. With A the range must be real.
        c.Field({-17, -6}, "[-17-6]", [&] {
            if (sumMk == "A")
                EndNumber();
            else if (!Blank(sumMk))
                c.Add(-17);
            else if (!(SpaceOrZero(endNo) || endNo == no))
                c.Add(-6);
        });
    }
    // levy type
    void Levy(std::string_view set) {
        // set lists the accepted first characters, so with "13DF" a levy of 2 gives both -13 and
        // -14.
        c.Field({-13}, "[-13]", [&] {
            if (!In(L(), set)) c.Add({-13, -14});
        });
    }
    // void and blank invoices carry no amount
    void VoidCheck(bool endTest = true) {
        // Returning for records that are not void lets callers use this without testing first.
        // endTest is false where the end number is not to be checked, as in format 36.
        if (!Void()) return;
        if (!(amt == 0 && tax == 0)) c.Add(-70);
        if (endTest && sumMk == "A") EndNumber();
    }
    // special rate blank
    void SpecialBlank() {
        c.Field({-16}, "[-16]", [&] {
            if (!Blank(spTax)) c.Add(-16);
        });
    }
    // customs-clearance mark
    void CustomsByLevy() {
        // Levy 2 requires a mark of 1 or 2, and levy 1 and 3 require none. Void records are not
        // tested.
        c.Field({-18}, "[-18]", [&] {
            char l = L();
            if (l == '2') {
                if (!In(First(tabaco), "12")) c.Add(-18);
            } else if (In(l, "13")) {
                if (!Blank(tabaco)) c.Add(-18);
            }
        });
    }
    void CustomsBlank() {
        c.Field({-18}, "[-18]", [&] {
            if (!Blank(tabaco)) c.Add(-18);
        });
    }
    double Rate() { return Lookups().GetTaxRate(std::string(vkr::TrimControlView(levy)), ""); }
    void MainTax() {
        // The character needs a named variable because the string_view below points at it; a view
        // of the value returned by L() would have nothing lasting to refer to.
        const char l = L();
        int code = MainTaxCode(format, std::string_view(&l, 1), false, static_cast<double>(amt),
                               static_cast<double>(tax), Rate());
        if (code != 0) c.Add(code);
    }
    // Summary mark must be blank (formats 33, 34, 38).
    void NoSummaryMark() {
        if (!Blank(sumMk)) c.Add(-30);
    }
    // The track of a return or allowance: known for one of the listed formats.
    void ReturnInvoice(const std::string& list) {
        // The track only has to be known for one of the formats in list; the record's period is
        // not used. The number is tested only if the track passes.
        if (!(Verify_AllUpper(track) && Lookups().Check5YearINVO_TRACK(track, list)))
            c.Add(-9);
        else if (!ValidInvoiceNo(no))
            c.Add(-10);
    }
    // Formats 36 to 38: an other voucher of letters and digits.
    void OtherVoucher() {
        c.Field({-9}, "[-9]", [&] {
            if (!Blank(other) && !ChkEngNum(vkr::TrimControlView(other))) c.Add(-11);
        });
    }
    // Formats 37 and 38: an invoice or an other voucher, not both.
    void InvoiceOrVoucher(const std::string& ymOfSplit) {
        // With both present only -21 is added, and with neither there is no code. A voucher that
        // converts to a track and number is tested as an invoice against ymOfSplit, with one -9
        // for either part; one that does not convert adds nothing here. A plain invoice is tested
        // against the record's own period.
        c.Field({-9, -10}, "[-9-10]", [&] {
            bool inv = !SpaceOrZeroBoth(track, no);
            bool oth = !SpaceOrZero(other);
            if (inv && oth) {
                c.Add(-21);
            } else if (oth) {
                std::string t, n;
                if (ConvertOtherToInvoice(other, t, n)) {
                    if (!Lookups().Verify_INVOWORD(t, ymOfSplit, format) || !ValidInvoiceNo(n)) c.Add(-9);
                }
            } else if (inv) {
                InvoiceOnly(ym);
            }
        });
    }
    // Zero-rate or exempt records of the special tax carry no tax and no rate.
    void SpecialZeroRate() {
        // The two tests are independent: levy 3 with tax and a special rate adds -13 and -29
        // twice, and -16 once.
        c.Field({-14}, "[-12]", [&] {
            if (In(L(), "23") && tax != 0) c.Add({-13, -29});
            if (In(L(), "23") && !Blank(spTax)) c.Add({-13, -29, -16});
        });
    }
    void ZeroRateTax() {
        c.Field({-14}, "[-12]", [&] {
            if (In(L(), "23") && tax != 0) c.Add({-13, -29});
        });
    }
    // A blank code is replaced by one space so that First has a character to return, and a space
    // is accepted. Otherwise the range is 1 to highest: with a highest of 6, code 7 gives -16.
    void SpecialCode(char highest) {
        std::string sp = Blank(spTax) ? std::string(" ") : spTax;
        char f = First(sp);
        if (!(f == ' ' || (f >= '1' && f <= highest))) c.Add(-16);
    }
    // Applies to all levy types, so a tax that SpecialZeroRate has already reported is reported
    // again here as -29.
    void NoTax29() {
        c.Field({-12}, "[-12]", [&] {
            if (tax != 0) c.Add(-29);
        });
    }
};

template <class Tests>
TRtn& RunSale(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
              TArrayString& BranchLosn, Tests&& tests) {
    // Must precede the tests, because Losn and the branch test of Seller depend on the lists.
    RefreshBranches(MyBAN, aBanSet, BranchLosn);
    // Padding to five characters gives the lookups and period tests one fixed form of the period.
    std::string ym = LPad(rec.DATAYM, 5, "0");
    Check c(ArrayText, StartPosition(ArrayText));
    c.Outer([&] {
        // Matched to the fields by position; most are strings, so a swapped pair would compile
        // unnoticed and test the wrong field.
        Sale s{c,
               rec.FORMAT_CD,
               ym,
               rec.BUYER_BAN,
               rec.LOSN,
               rec.SELLER_BAN,
               rec.INVO_TRACK,
               rec.INVO_B_NO,
               rec.OTH_VOUCH_NO,
               rec.INVO_E_NO,
               StrToInt64Def(rec.SALE_AMT, 0),
               rec.LEVY_TP,
               StrToInt64Def(rec.BUSI_TAX_N10, 0),
               rec.SP_TAX_RATE,
               rec.SUMY_MK,
               rec.SALE_TABACO,
               BranchLosn};
        tests(s);
    });
    return ArrayText;
}

// As in the purchase lists, the quotation marks and commas belong to the value that the lookup
// receives.
const std::string kList313335 = "\"31\",\"33\",\"35\"";
const std::string kList3234 = "\"32\",\"34\"";

} // namespace

// --- sale records ------------------------------------------------------------------------

TRtn& Format31(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn) {
    return RunSale(ArrayText, rec, MyBAN, aBanSet, BranchLosn, [](Sale& s) {
        Check& c = s.c;
        s.Losn();
        s.Period(false, false);
        s.Parties();
        s.Invoice(false);
        s.Summary();
        s.Levy("123DF");
        // A summary or a sale without a buyer, such as one with "00000000", must show no separate
        // tax. A sale to a named buyer is checked with MainTax, and void records must be all zero.
        c.Field({-12}, "[-12]", [&] {
            if (In(s.L(), "123")) {
                if (s.SummaryA() || SpaceOrZero(s.buyer)) {
                    if (s.tax != 0) c.Add(-12);
                } else {
                    s.MainTax();
                }
            } else {
                s.VoidCheck();
            }
        });
        s.Marks(true);
    });
}

TRtn& Format32(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn) {
    return RunSale(ArrayText, rec, MyBAN, aBanSet, BranchLosn, [](Sale& s) {
        Check& c = s.c;
        s.Opening(false, false);
        s.Seller();
        // Passing false leaves out the -37 test, so a buyer of eight zeros is not refused by that
        // rule in this format.
        s.Buyer(false);
        s.Invoice(true);
        s.Summary();
        s.Levy("123DF");
        if (!s.Void())
            s.ZeroRateTax();
        else
            s.VoidCheck();
        // No levy type may carry tax here. Levy 2 with tax therefore gets -12 in addition to the
        // -13 and -29 of ZeroRateTax.
        c.Field({-12}, "[-12]", [&] {
            if (s.tax != 0) c.Add(-12);
        });
        s.Marks(true);
    });
}

TRtn& Format33(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn) {
    return RunSale(ArrayText, rec, MyBAN, aBanSet, BranchLosn, [](Sale& s) {
        Check& c = s.c;
        // The first true also accepts the previous period; a record out of range gets -9 whether
        // or not it has a voucher.
        s.Opening(true, false);
        s.NoSummaryStep();
        s.Parties();
        c.Field({-9, -10, -11}, "[-9-10-11]", [&] {
            s.ReturnInvoice(kList313335);
            if (!Blank(s.other)) c.Add(-11);
        });
        // D and F are not accepted for this format, but TaxOrVoid still checks such a record for
        // amounts because the steps go on after a failure.
        s.Levy("123");
        s.TaxOrVoid();
        s.Marks(false);
    });
}

TRtn& Format34(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn) {
    return RunSale(ArrayText, rec, MyBAN, aBanSet, BranchLosn, [](Sale& s) {
        Check& c = s.c;
        s.Opening(true, true);
        s.NoSummaryStep();
        s.Parties();
        c.Field({-9, -10, -11}, "[-9-10-11]", [&] {
            bool inv = !SpaceOrZeroBoth(s.track, s.no);
            // An invoice together with a voucher adds -21, and the step still goes on to test the
            // invoice. Only a record without an invoice has the characters of its voucher tested.
            if (inv && !SpaceOrZero(s.other)) c.Add(-21);
            if (inv) {
                s.ReturnInvoice(kList3234);
                if (!Blank(s.other)) c.Add(-11);
            } else if (!ChkEngNum(vkr::TrimControlView(s.other))) {
                c.Add(-11);
            }
        });
        s.Levy("123");
        c.Field({-5}, "[-5]", [&] {
            if (s.buyer == s.seller) c.Add(-5);
        });
        s.TaxOrVoid();
        s.Marks(false);
    });
}

TRtn& Format35(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn) {
    return RunSale(ArrayText, rec, MyBAN, aBanSet, BranchLosn, [](Sale& s) {
        Check& c = s.c;
        s.Opening(false, false);
        s.Seller();
        // Written out instead of calling Buyer, with the comparison with the seller as a separate
        // test; Buyer37 then shares the step.
        c.Field({-5}, "[-5]", [&] {
            if (!PassBanWithFormat(s.buyer, false) || (s.Void() && !Blank(s.buyer))) c.Add(-5);
            if (s.buyer == s.seller) c.Add(-5);
            s.Buyer37();
        });
        c.Field({-9, -10}, "[-9-10]", [&] { s.InvoiceOnly(s.ym); });
        if (!SpaceOrZero(s.other)) c.Add(-11);
        s.Levy("123DF");
        s.Summary();
        s.TaxUnlessVoid(true, [&] {
            // A stated tax must fit the amount, rules out a summary and makes a valid buyer
            // compulsory. Without tax, a named buyer at levy 1 with an amount over 10 gives -29:
            // an amount of 100 fails and 10 passes.
            if (s.tax > 0) {
                s.MainTax();
                if (s.SummaryA()) c.Add({-12, -17});
                if (!PassBanWithFormat(s.buyer, true)) c.Add(-5);
            } else if (!SpaceOrZero(s.buyer) && s.L() == '1' && s.amt > 10) {
                c.Add(-29);
            }
        });
        s.Marks(true);
    });
}

TRtn& Format36(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn) {
    return RunSale(ArrayText, rec, MyBAN, aBanSet, BranchLosn, [](Sale& s) {
        Check& c = s.c;
        s.Period(false, true);
        s.OtherVoucher();
        s.Losn();
        s.Parties();
        s.Levy("123");
        c.Field({-17}, "[-17]", [&] {
            if (!Blank(s.sumMk) && s.sumMk != "A") c.Add(-17);
        });
        // The end number is not tested for void records, as this format has no step for invoice
        // ranges.
        s.TaxUnlessVoid(false, [&] {
            // A summary may leave the tax at zero and is checked only if it has one. Without a
            // buyer the tax must be zero, and with a buyer it is checked even when it is zero.
            if (s.sumMk == "A") {
                if (s.tax != 0) s.MainTax();
            } else if (s.buyer == "00000000" || Blank(s.buyer)) {
                if (s.tax != 0) c.Add(-12);
            } else {
                s.MainTax();
            }
        });
        s.Marks(true);
    });
}

TRtn& Format37(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn) {
    return RunSale(ArrayText, rec, MyBAN, aBanSet, BranchLosn, [](Sale& s) {
        Check& c = s.c;
        s.Opening(false, true);
        // The second true spares a summary the -5 tests.
        s.Buyer(true, true);
        s.Seller();
        // An invoice split out of a voucher is tested against the filing period here, where format
        // 38 uses the record's own period.
        s.InvoiceOrVoucher(gDATAYM);
        s.OtherVoucher();
        s.Levy("13DF");
        // A taxed or exempt record must have no summary mark at all. A void one may have A, and
        // its end number is then tested.
        if (!s.Void()) {
            if (!Blank(s.sumMk)) c.Add(-30);
            s.SpecialZeroRate();
        } else {
            if (!(s.amt == 0 && s.tax == 0)) c.Add(-70);
            if (!Blank(s.sumMk) && s.sumMk != "A") c.Add(-30);
            if (s.sumMk == "A") s.EndNumber();
        }
        // Codes up to 6 are accepted, and levy 1 must have one. Levy 3 must not, which
        // SpecialZeroRate above has already tested.
        c.Field({-16}, "[-16]", [&] {
            s.SpecialCode('6');
            if (s.L() == '1' && Blank(s.spTax)) c.Add(-16);
        });
        s.NoTax29();
        s.CustomsBlank();
    });
}

TRtn& Format38(TRtn& ArrayText, const TSaleRecord& rec, const std::string& MyBAN, TBanRec& aBanSet,
               TArrayString& BranchLosn) {
    return RunSale(ArrayText, rec, MyBAN, aBanSet, BranchLosn, [](Sale& s) {
        Check& c = s.c;
        s.Opening(true, true);
        s.NoSummaryMark();
        s.Parties();
        s.InvoiceOrVoucher(s.ym);
        s.OtherVoucher();
        s.Levy("13");
        // Levy has already refused D and F, yet a void record still gets here. It is then tested
        // for an amount and a summary mark in place of the rate and tax tests.
        if (!s.Void()) {
            s.SpecialZeroRate();
            // Accepts codes up to 7, one more than format 37, and does not require one for levy 1.
            c.Field({-16}, "[-16]", [&] { s.SpecialCode('7'); });
            s.NoTax29();
        } else {
            if (s.amt != 0) c.Add({-13, -16});
            s.NoSummaryMark();
        }
        s.CustomsBlank();
    });
}

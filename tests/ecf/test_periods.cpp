// Periods of K030, L030 and M030 and the bookkeeping condition, for the newest layout
// and for the period styles of the older ones (the layout table).
#include "ecf/layout.h"
#include "ecf/periods.h"

#include <gtest/gtest.h>

using ecf::Period;
using ecf::PeriodFlags;

namespace {

QDate d(int day, int month, int year = 2022) { return QDate(year, month, day); }

PeriodFlags flags(QDate start, QDate end, const char* apuracao, int tributacao = 1, const char* mesBalRed = "E",
                  const char* tribPer = "R", const char* tipEscPre = "L")
{
    PeriodFlags f;
    f.start = start;
    f.end = end;
    f.formaApuracao = QString::fromLatin1(apuracao);
    f.mesBalRed = f.formaApuracao == u"A" ? QString::fromLatin1(mesBalRed) : QString();
    f.formaTribPer = QString::fromLatin1(tribPer);
    f.formaTributacao = tributacao;
    f.tipEscPre = QString::fromLatin1(tipEscPre);
    return f;
}

// "A04 01/04-30/04" per period, for compact expectations.
QStringList text(const std::vector<Period>& periods)
{
    QStringList out;
    for (const Period& p : periods)
        out << QStringLiteral("%1 %2-%3").arg(p.perApur, p.ini.toString(QStringLiteral("dd/MM/yyyy")),
                                              p.fin.toString(QStringLiteral("dd/MM/yyyy")));
    return out;
}

const ecf::LayoutVersion& layout(const char* code) { return *ecf::layoutVersion(QString::fromLatin1(code)); }

} // namespace

TEST(Periods, AnnualClosingFromAprilToDecember)
{
    const PeriodFlags f = flags(d(1, 4), d(31, 12), "A");
    // Months from the closing's start to each month's end, only those it covers.
    EXPECT_EQ(text(ecf::k030Periods(f, layout("0009"))),
              (QStringList{"A04 01/04/2022-30/04/2022", "A05 01/04/2022-31/05/2022", "A06 01/04/2022-30/06/2022",
                           "A07 01/04/2022-31/07/2022", "A08 01/04/2022-31/08/2022", "A09 01/04/2022-30/09/2022",
                           "A10 01/04/2022-31/10/2022", "A11 01/04/2022-30/11/2022", "A12 01/04/2022-31/12/2022"}));
    // L030: the year only, unless the monthly estimate is made on balance sheets ("B").
    EXPECT_EQ(text(ecf::l030Periods(f, layout("0009"))), QStringList{"A00 01/04/2022-31/12/2022"});
    const QStringList withMonths = text(ecf::l030Periods(flags(d(1, 4), d(31, 12), "A", 1, "B"), layout("0009")));
    ASSERT_EQ(withMonths.size(), 10);
    EXPECT_EQ(withMonths.first(), "A00 01/04/2022-31/12/2022");
    EXPECT_EQ(withMonths.last(), "A12 01/04/2022-31/12/2022");
    // M030: the year and all twelve months from 1 January, whatever the closing covers.
    const QStringList m030 = text(ecf::m030Periods(f));
    ASSERT_EQ(m030.size(), 13);
    EXPECT_EQ(m030[0], "A00 01/04/2022-31/12/2022");
    EXPECT_EQ(m030[1], "A01 01/01/2022-31/01/2022");
    EXPECT_EQ(m030[2], "A02 01/01/2022-28/02/2022");
    EXPECT_EQ(m030[12], "A12 01/01/2022-31/12/2022");
}

TEST(Periods, QuarterlyClosingFromAprilToSeptember)
{
    const PeriodFlags f = flags(d(1, 4), d(30, 9), "T");
    EXPECT_EQ(text(ecf::k030Periods(f, layout("0009"))),
              (QStringList{"T02 01/04/2022-30/06/2022", "T03 01/07/2022-30/09/2022"}));
    EXPECT_EQ(text(ecf::l030Periods(f, layout("0009"))), text(ecf::k030Periods(f, layout("0009"))));
    // L030 has quarters only under real profit ("R").
    EXPECT_TRUE(ecf::l030Periods(flags(d(1, 4), d(30, 9), "T", 1, "", "E"), layout("0009")).empty());
    // M030 always has the four calendar quarters, the last ending on the closing's end.
    EXPECT_EQ(text(ecf::m030Periods(f)),
              (QStringList{"T01 01/01/2022-31/03/2022", "T02 01/04/2022-30/06/2022", "T03 01/07/2022-30/09/2022",
                           "T04 01/10/2022-30/09/2022"}));
}

TEST(Periods, QuartersClippedToClosingDatesWithinMonths)
{
    // A closing from 15 February to 10 November: T01 starts on the start date, T04 ends
    // on the end date; T02 and T03 are whole quarters.
    EXPECT_EQ(text(ecf::closingQuarters(d(15, 2), d(10, 11))),
              (QStringList{"T01 15/02/2022-31/03/2022", "T02 01/04/2022-30/06/2022", "T03 01/07/2022-30/09/2022",
                           "T04 01/10/2022-10/11/2022"}));
    // Starting within April, T02 still starts on 1 April; ending within August, T03 ends on the end date.
    EXPECT_EQ(text(ecf::closingQuarters(d(20, 4), d(10, 8))),
              (QStringList{"T02 01/04/2022-30/06/2022", "T03 01/07/2022-10/08/2022"}));
    // A closing that starts in January has A01 from 1 January even when it starts later.
    EXPECT_EQ(text(ecf::closingMonths(d(10, 1), d(28, 2))),
              (QStringList{"A01 01/01/2022-31/01/2022", "A02 10/01/2022-28/02/2022"}));
}

TEST(Periods, WhichPeriodsByAssessmentAndTaxation)
{
    struct Case {
        const char* name;
        PeriodFlags f;
        int k030, l030, m030;
    };
    const Case cases[] = {
        // Annual under arbitrated profit (2) reports quarters in K030, L030 (with "R") and M030.
        {"annual arbitrated", flags(d(1, 1), d(31, 12), "A", 2), 4, 4, 4},
        {"annual real", flags(d(1, 1), d(31, 12), "A", 1), 12, 1, 13},
        // Presumed profit (5) keeps books only with the full bookkeeping ("C").
        {"presumed with books", flags(d(1, 1), d(31, 12), "T", 5, "", "R", "C"), 4, 4, 4},
        {"presumed without books", flags(d(1, 1), d(31, 12), "T", 5, "", "R", "L"), 0, 4, 0},
        {"exempt (6) never", flags(d(1, 1), d(31, 12), "T", 6, "", "R", "C"), 0, 4, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(int(ecf::k030Periods(c.f, layout("0009")).size()), c.k030) << c.name;
        EXPECT_EQ(int(ecf::l030Periods(c.f, layout("0009")).size()), c.l030) << c.name;
        EXPECT_EQ(int(ecf::m030Periods(c.f).size()), c.m030) << c.name;
    }
}

TEST(Periods, OlderLayoutsCutTheYearDifferently)
{
    // An annual closing from April: layouts 0001 to 0004 have A00 and every month from
    // January (A01 from 01/01 to 31/01), layout 0005 on only A04 to A12.
    const PeriodFlags annual = flags(d(1, 4), d(31, 12), "A");
    for (const char* code : {"0001", "0003", "0004"}) {
        const QStringList k = text(ecf::k030Periods(annual, layout(code)));
        ASSERT_EQ(k.size(), 13) << code;
        EXPECT_EQ(k[0], "A00 01/04/2022-31/12/2022") << code;
        EXPECT_EQ(k[1], "A01 01/01/2022-31/01/2022") << code;
    }
    EXPECT_EQ(ecf::k030Periods(annual, layout("0005")).size(), 9u);

    // A quarterly closing from April to September.
    const PeriodFlags quarterly = flags(d(1, 4), d(30, 9), "T");
    EXPECT_EQ(text(ecf::k030Periods(quarterly, layout("0002"))),
              (QStringList{"T01 01/01/2022-31/03/2022", "T02 01/04/2022-30/06/2022", "T03 01/07/2022-30/09/2022",
                           "T04 01/10/2022-31/12/2022"}));
    EXPECT_EQ(text(ecf::k030Periods(quarterly, layout("0004"))),
              (QStringList{"T01 01/01/2022-31/03/2022", "T02 01/04/2022-30/06/2022", "T03 01/07/2022-30/09/2022"}));
    EXPECT_EQ(ecf::k030Periods(quarterly, layout("0005")).size(), 2u);
}

TEST(LayoutTable, EveryLayoutIsBuiltAndFieldListsFollowTheTable)
{
    QStringList codes;
    for (const ecf::LayoutVersion& l : ecf::layoutVersions()) {
        EXPECT_TRUE(l.built) << l.code;
        codes << QLatin1String(l.code);
    }
    EXPECT_EQ(codes, (QStringList{"0012", "0011", "0010", "0009", "0008", "0007", "0006", "0005", "0004", "0003",
                                  "0002", "0001"}));
    EXPECT_EQ(ecf::layoutVersion(u"0013"), nullptr);

    struct Case { const char* code; const char* reg; int fields; };  // fields after REG
    const Case cases[] = {
        {"0009", "0010", 12}, {"0005", "0010", 13}, {"0001", "0010", 14},
        {"0009", "0020", 29}, {"0004", "0020", 32}, {"0003", "0020", 31}, {"0001", "0020", 30},
        {"0009", "K156", 7},  {"0004", "K156", 3},  {"0009", "L100", 12}, {"0003", "L100", 10},
        {"0009", "K915", 17}, {"0009", "M300", 6},  {"0009", "0021", 16},
        // The layouts of 2023 to 2025: 0000 gains EVENTO_SCP in 0012; 0020 gains
        // IND_PR_TRANSF in 0010 and 0011, which 0012 replaces by POSSUI_CEBAS and CEBAS;
        // 0021 asks about the revised list of regimes from 0011 on, with REDATA in 0012.
        {"0009", "0000", 14}, {"0011", "0000", 14}, {"0012", "0000", 15},
        {"0010", "0020", 30}, {"0011", "0020", 30}, {"0012", "0020", 31},
        {"0010", "0021", 16}, {"0011", "0021", 16}, {"0012", "0021", 17},
        {"0012", "0010", 12}, {"0012", "K155", 8}, {"0012", "L100", 12}, {"0012", "M010", 9},
    };
    for (const Case& c : cases) {
        const sped::Layout fields = ecf::fieldLayout(layout(c.code));
        ASSERT_NE(fields.fields(c.reg), nullptr) << c.code << " " << c.reg;
        EXPECT_EQ(fields.fields(c.reg)->size(), c.fields) << c.code << " " << c.reg;
    }
    // Registers a layout does not have are neither in its fields nor in its 9900 order.
    EXPECT_FALSE(ecf::fieldLayout(layout("0008")).has("L210"));
    EXPECT_FALSE(ecf::fieldLayout(layout("0005")).has("M001"));
    EXPECT_FALSE(ecf::registerOrder(layout("0006")).contains("M350"));
    EXPECT_FALSE(ecf::registerOrder(layout("0002")).contains("W001"));
    const QList<QByteArray> order = ecf::registerOrder(layout("0009"));
    EXPECT_EQ(order.first(), "0000");
    EXPECT_EQ(order.last(), "9001");
    EXPECT_LT(order.indexOf("K156"), order.indexOf("K355"));
}

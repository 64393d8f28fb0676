// The set-wise balances read by sped::BalanceReader agree with the host's per-account
// routines, account by account and branch by branch.
#include "ecdfixture.h"
#include "testdb.h"

#include "hostdb/routines.h"
#include "sped/balances.h"

#include <gtest/gtest.h>

using namespace ecdtest;

class EcdBalances : public testdb::EngineTest {};

TEST_P(EcdBalances, SetWiseBalancesMatchTheRoutinesPerAccountAndBranch)
{
    Fixture f(connection());
    f.company(1, "EMPRESA UM LTDA", "G");
    const qint64 b1 = f.branch(1, 1), b2 = f.branch(1, 2);
    f.account(1, "1", "ATIVO", 1);
    f.account(1, "1.1", "CAIXA", 1);
    f.account(1, "1.2", "BANCOS", 1);
    f.account(1, "2", "PASSIVO", 2);
    f.account(1, "2.1", "FORNECEDORES", 2);
    const QDate d0(2021, 12, 31);
    f.entry(1, d0, "A", {{"1.1", 'D', "0.10"}, {"2.1", 'C', "0.10"}});
    f.entry(1, d0.addDays(1), "B", {{"1.1", 'D', "0.20", b1}, {"1.2", 'C', "0.20", b1}});
    f.entry(1, d0.addDays(1), "C", {{"1.2", 'D', "1234567.89", b2}, {"2.1", 'C', "1234567.89", b2}});
    f.entry(1, d0.addDays(5), "D", {{"2.1", 'D', "0.30"}, {"1.1", 'C', "0.30"}});
    f.entry(1, d0.addDays(9), "E", {{"1.1", 'D', "7.77", b2}, {"1.2", 'C', "7.77", b2}});
    f.generate(f.closing(1, QDate(2022, 1, 1), QDate(2022, 12, 31)));  // writes SALDO_CONTA

    hostdb::LocalRoutines routines(connection());
    sped::BalanceReader reader(connection());
    const QList<qint64> branches{0, b1, b2};
    int compared = 0;
    for (QDate from : {d0, d0.addDays(1), d0.addDays(6), d0.addDays(30)}) {
        const QDate to = from.addDays(4);
        const std::vector<sped::BranchMovement> rows = reader.summaryPerBranch({1}, from, to);
        for (const char* cls : {"1.1", "1.2", "2.1"}) {
            const qint64 account = f.accountKey(1, cls);
            for (qint64 branch : branches) {
                const hostdb::BranchArg arg = branch + 1;
                sped::Movement got;
                for (const auto& r : rows)
                    if (r.account == account && r.branch == branch) got = r.amounts;
                const db::Decimal closing = routines.SALDO_ATUAL(account, to, arg);
                EXPECT_EQ(got.opening, routines.SALDO_ANTERIOR(account, from, arg)) << cls << " " << branch;
                EXPECT_EQ(got.closing(), closing) << cls << " " << branch;
                const auto at = reader.balanceAt({1}, to, sped::BranchSet({branch}));
                EXPECT_EQ(at.count(account) ? at.at(account) : db::Decimal(), closing) << cls << " " << branch;
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 36);

    // The ledger answers any period between its boundaries for a set of branches.
    const sped::BranchSet set({0, b2});
    const sped::Ledger ledger = reader.ledger({1}, {d0.addDays(31), d0, d0.addDays(6), d0.addDays(1), d0}, set);
    EXPECT_TRUE(ledger.covers(d0.addDays(1), d0.addDays(30)));
    EXPECT_FALSE(ledger.covers(d0.addDays(2), d0.addDays(30)));
    EXPECT_THROW(ledger.over(d0.addDays(1), d0.addDays(3)), korvo::Error);
    for (auto [from, to] : {std::pair{d0, d0}, std::pair{d0.addDays(1), d0.addDays(5)}, std::pair{d0.addDays(1), d0.addDays(30)},
                            std::pair{d0.addDays(6), d0.addDays(30)}}) {
        const sped::AccountMovements got = ledger.over(from, to);
        for (const char* cls : {"1.1", "1.2", "2.1"}) {
            const qint64 account = f.accountKey(1, cls);
            db::Decimal opening, closing;
            for (qint64 branch : set.ids()) {
                opening += routines.SALDO_ANTERIOR(account, from, branch + 1);
                closing += routines.SALDO_ATUAL(account, to, branch + 1);
            }
            const sped::Movement m = got.count(account) ? got.at(account) : sped::Movement();
            EXPECT_EQ(m.opening, opening) << cls << " from " << qPrintable(from.toString());
            EXPECT_EQ(m.closing(), closing) << cls << " to " << qPrintable(to.toString());
        }
    }
}

KORVO_INSTANTIATE_ENGINES(EcdBalances);

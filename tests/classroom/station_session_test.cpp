// The real simulator records its own trials in data/journal.sqlite: one row
// a trial that went through, none for a refused one, and a journal it cannot
// write never stops the account.
#include "classroom_test_support.h"
#include "conversion.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/resource.h>

namespace {

const std::string kMain = SIMULATOR_PROGRAM;
const std::string kTrial = "press \"Réalisation essai\"\n";

int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(StationSession, EveryTrialIsOneRowWithItsSettingPredictionsAndAccount) {
    Workspace w;
    w.write("data/classe.ini", "[classe]\nposte=P2\nstagiaire=Léa Dubois\n");
    ScriptRun run = w.run(kMain, "slider 4 0.5\n" + kTrial + "slider 1 0.2\n" + kTrial + kTrial);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    auto rows = journalOf(w);
    ASSERT_EQ(rows.size(), 3u);
    // Copies: the journal is read again below.
    const JournalRow first = rows[0].row, last = rows[2].row;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].row.number, i + 1);
        EXPECT_EQ(rows[i].row.session, first.session);
        EXPECT_EQ(rows[i].row.station, "P2");
        EXPECT_EQ(rows[i].row.trainee, "Léa Dubois");
        EXPECT_FALSE(rows[i].envoye);
    }
    EXPECT_EQ(first.session.size(), 36);
    EXPECT_TRUE(QDateTime::fromString(first.recorded, Qt::ISODateWithMs).isValid());
    EXPECT_TRUE(first.recorded.endsWith('Z'));
    EXPECT_LE(first.recorded, last.recorded);
    // The setting in real units, the account after each trial, the repeat uncharged.
    EXPECT_EQ(first.setting[0], 16);
    EXPECT_EQ(first.setting[3], 36);
    EXPECT_EQ(last.setting[0], 9.6);
    EXPECT_EQ(last.setting[4], 80);
    std::vector<std::array<double, 4>> account;
    for (const auto& e : rows)
        account.push_back({e.row.tooling, e.row.adjustment, double(e.row.count), double(e.row.charged)});
    EXPECT_EQ(account, (std::vector<std::array<double, 4>>{{2500, 350, 1, 1}, {5000, 700, 2, 1}, {5000, 700, 2, 0}}));
    // The predictions are those the trial showed and logged.
    EXPECT_EQ(w.read("data/config_outillage.dat"),
              "A=9.6,   R=10,   L=65,   C=36,   F=80 \nA1=" + num2strText(last.A1) + ",   A2=" +
                  num2strText(last.A2) + ",   H=" + num2strText(last.H) + " \n");
    EXPECT_EQ(rows[1].row.A1, last.A1);
    EXPECT_NE(first.A1, last.A1);

    // Each start is a new session; what was recorded stays.
    ASSERT_EQ(w.run(kMain, kTrial).status, 0);
    rows = journalOf(w);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_NE(rows[3].row.session, first.session);
    EXPECT_EQ(rows[3].row.number, 1);
    EXPECT_EQ(rows[3].row.count, 1);
    EXPECT_EQ(rows[2].row, last);
}

TEST(StationSession, RefusedTrialsWriteNothingAndALockedJournalCatchesUpLater) {
    Workspace w;
    LiveSession s(kMain, w.path());
    // The rows are written by a thread of their own: they are waited for.
    auto rowsReach = [&](std::size_t n) { return eventually([&] { return journalOf(w).size() == n; }); };
    auto saidOnce = [&](const std::string& what) {
        return eventually([&] { return occurrences(s.errors(), what) == 1; });
    };
    s.step(kTrial);
    ASSERT_TRUE(rowsReach(1));

    w.write("data/Nb_essai.dat", "abc");
    s.step(kTrial);
    EXPECT_EQ(journalOf(w).size(), 1u);
    w.write("data/Nb_essai.dat", "1.000000 ");

    // Another program holds the journal's write lock for two trials.
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other-writer");
        other.setDatabaseName(QString::fromStdString((w.path() / "data/journal.sqlite").string()));
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        ASSERT_TRUE(lock.exec("BEGIN IMMEDIATE"));
        s.step("slider 3 0.1\n" + kTrial);
        s.step("slider 3 0.3\n" + kTrial);
        EXPECT_EQ(w.read("data/Nb_essai.dat"), "3.000000 ");
        EXPECT_EQ(w.read("data/CoutR.dat"), "1050.000000 ");
        EXPECT_TRUE(saidOnce("Journal des essais")) << s.errors();
        EXPECT_EQ(journalOf(w).size(), 1u);
        lock.exec("ROLLBACK");
        other.close();
    }
    QSqlDatabase::removeDatabase("other-writer");
    s.step(kTrial);
    EXPECT_TRUE(saidOnce("enregistrement repris")) << s.errors();
    ASSERT_TRUE(rowsReach(4));
    auto rows = journalOf(w);
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::array<int, 2>> numbered;
    for (const auto& e : rows) numbered.push_back({e.row.number, e.row.count});
    EXPECT_EQ(numbered, (std::vector<std::array<int, 2>>{{1, 1}, {2, 2}, {3, 3}, {4, 3}}));
    EXPECT_EQ(rows[2].row.setting[2], rows[3].row.setting[2]);
    EXPECT_NE(rows[1].row.setting[2], rows[2].row.setting[2]);
    EXPECT_EQ(s.finish(), 0);
}

TEST(StationSession, UnusableServerSettingsLeaveTheStationRecordingAndSayWhy) {
    Workspace w;
    w.write("data/classe.ini", "[classe]\nposte=P5\nserveur=postgresql://poste:secret@salle-b/pliage\n");
    ScriptRun run = w.run(kMain, kTrial);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(journalOf(w).size(), 1u);
    StationJournal journal(QString::fromStdString((w.path() / "data/journal.sqlite").string()));
    QString error;
    ASSERT_TRUE(journal.open(&error));
    auto status = journal.replicationStatus(&error);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->known);
    EXPECT_FALSE(status->reachable);
    EXPECT_TRUE(status->message.contains(".pgpass")) << status->message.toStdString();
    EXPECT_EQ(status->pending, 1);
}

// The PostgreSQL client and the libraries it brings cost every start: a
// station loads it only when its classe.ini names a server.
TEST(StationSession, OnlyAStationOfAClassLoadsThePostgresqlClient) {
    auto mapsClient = [](const LiveSession& s) {
        std::ifstream maps("/proc/" + std::to_string(s.pid()) + "/maps");
        return std::string(std::istreambuf_iterator<char>(maps), {}).find("/libpq.so") != std::string::npos;
    };
    for (const bool inClass : {false, true}) {
        Workspace w;
        w.write("data/classe.ini", std::string("[classe]\nposte=P6\n") +
                                       (inClass ? "serveur=host=127.0.0.1 port=1 dbname=pliage\n" : ""));
        LiveSession s(kMain, w.path());
        s.step(kTrial);
        ASSERT_TRUE(eventually([&] { return journalOf(w).size() == 1; }));
        if (inClass)
            EXPECT_TRUE(eventually([&] { return mapsClient(s); }));
        else
            EXPECT_FALSE(mapsClient(s));
        EXPECT_EQ(s.finish(), 0);
    }
}

// A full disk (here, a file size limit that the journal's log reaches but the
// account files do not) stops the journal, never the account; the rows go
// in once there is room again.
TEST(StationSession, AFullDiskKeepsTheAccountAndTheRowsWaitForRoom) {
    Workspace w;
    LiveSession s(kMain, w.path());
    const rlimit full{4096, RLIM_INFINITY}, room{RLIM_INFINITY, RLIM_INFINITY};
    ASSERT_EQ(::prlimit(s.pid(), RLIMIT_FSIZE, &full, nullptr), 0);
    s.step(kTrial);
    s.step(kTrial + "slider 2 0.4\n" + kTrial);
    EXPECT_EQ(w.read("data/Nb_essai.dat"), "2.000000 ");
    ASSERT_TRUE(eventually([&] { return occurrences(s.errors(), "Journal des essais") == 1; })) << s.errors();
    EXPECT_TRUE(journalOf(w).empty());

    ASSERT_EQ(::prlimit(s.pid(), RLIMIT_FSIZE, &room, nullptr), 0);
    s.step(kTrial);
    ASSERT_TRUE(eventually([&] { return journalOf(w).size() == 4; })) << s.errors();
    EXPECT_EQ(occurrences(s.errors(), "enregistrement repris, 4 essai(s)"), 1) << s.errors();
    std::vector<int> counts;
    for (const auto& e : journalOf(w)) counts.push_back(e.row.count);
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 2, 2}));  // the repeats uncharged
    EXPECT_EQ(s.finish(), 0);
}

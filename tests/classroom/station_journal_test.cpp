// The journal library on its own: rows kept whole and in order, the old CSV
// imported once, a damaged file set aside, the settings and the connection
// strings a station is given.
#include "class_database.h"
#include "station_journal.h"
#include "station_settings.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QFile>
#include <QDir>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace {

JournalRow sampleRow(const QString& session, int numero) {
    JournalRow r;
    r.station = "P1";
    r.trainee = numero % 2 ? "Élise" : "";
    r.session = session;
    r.number = numero;
    r.recorded = QString("2026-12-07T14:03:2%1.125Z").arg(numero);
    r.setting[0] = 9.6, r.setting[1] = 7.25, r.setting[2] = 61.5, r.setting[3] = 36, r.setting[4] = 52.25;
    r.A1 = 133.38139645491, r.A2 = 136.62038486414997, r.H = 35.25164850138 + numero;
    r.tooling = 2500.0 * numero, r.adjustment = 350.0 * numero;
    r.count = numero;
    r.charged = numero % 2;
    r.exercise = numero;
    r.fingerprint = numero % 2 ? "intégrés" : "";
    return r;
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(StationJournal, KeepsRowsWholeInOrderAndTracksWhatWasSent) {
    QTemporaryDir dir;
    const QString path = dir.filePath("journal.sqlite");
    std::vector<JournalRow> rows{sampleRow("s-1", 1), sampleRow("s-1", 2), sampleRow("s-2", 1)};
    QString error;
    {
        StationJournal journal(path);
        ASSERT_TRUE(journal.open(&error)) << error.toStdString();
        ASSERT_TRUE(journal.append({rows[0], rows[1]}, &error)) << error.toStdString();
        ASSERT_TRUE(journal.append({rows[2]}, &error));
        // A row already there refuses the whole transaction it came in.
        EXPECT_FALSE(journal.append({sampleRow("s-3", 1), rows[0]}, &error));
        EXPECT_FALSE(error.isEmpty());

        auto status = journal.replicationStatus(&error);
        ASSERT_TRUE(status);
        EXPECT_FALSE(status->known);
        EXPECT_EQ(status->pending, 3);
        auto first = journal.unsent(2, &error);
        ASSERT_EQ(first->size(), 2u);
        ASSERT_TRUE(journal.markSent(*first, &error));
        ASSERT_TRUE(journal.writeReplicationStatus(false, "Serveur injoignable", &error));
    }
    StationJournal reopened(path);
    ASSERT_TRUE(reopened.open(&error));
    auto all = reopened.entries(0, &error);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 3u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ((*all)[i].row, rows[i]) << "row " << i;
        EXPECT_EQ((*all)[i].envoye, i < 2);
    }
    EXPECT_LT((*all)[0].id, (*all)[1].id);
    auto later = reopened.entries((*all)[0].id, &error, 1);
    ASSERT_EQ(later->size(), 1u);
    EXPECT_EQ(later->front().row, rows[1]);
    auto rest = reopened.unsent(10, &error);
    ASSERT_EQ(rest->size(), 1u);
    EXPECT_EQ(rest->front().row, rows[2]);
    auto status = reopened.replicationStatus(&error);
    EXPECT_TRUE(status->known);
    EXPECT_FALSE(status->reachable);
    EXPECT_EQ(status->message, "Serveur injoignable");
    EXPECT_EQ(status->pending, 1);
}

// A journal an older build made, before installations and exercises were
// kept, takes the columns once, keeps its rows and takes new ones.
TEST(StationJournal, AnOlderJournalGetsTheColumnsItLacks) {
    QTemporaryDir dir;
    const QString path = dir.filePath("journal.sqlite");
    {
        QSqlDatabase old = QSqlDatabase::addDatabase("QSQLITE", "ancien");
        old.setDatabaseName(path);
        ASSERT_TRUE(old.open());
        QSqlQuery q(old);
        ASSERT_TRUE(q.exec("CREATE TABLE essais (poste TEXT NOT NULL, stagiaire TEXT NOT NULL DEFAULT '', session TEXT "
                           "NOT NULL, numero INTEGER NOT NULL, heure TEXT NOT NULL, a REAL NOT NULL, r REAL NOT NULL, "
                           "l REAL NOT NULL, c REAL NOT NULL, f REAL NOT NULL, a1 REAL NOT NULL, a2 REAL NOT NULL, "
                           "h REAL NOT NULL, cout_outillage REAL NOT NULL, cout_reglage REAL NOT NULL, nb_essais "
                           "INTEGER NOT NULL, facture INTEGER NOT NULL, envoye INTEGER NOT NULL DEFAULT 0, "
                           "PRIMARY KEY (session, numero))"));
        ASSERT_TRUE(q.exec("INSERT INTO essais VALUES ('P1', '', 's-0', 1, '2026-12-07T09:00:00.000Z', 8, 8, 61, 34, "
                           "60, 135, 135, 30, 2500, 350, 1, 1, 1)"));
    }
    QSqlDatabase::removeDatabase("ancien");
    QString error;
    for (int opening = 0; opening < 2; ++opening) {
        StationJournal journal(path);
        ASSERT_TRUE(journal.open(&error)) << error.toStdString();
        ASSERT_TRUE(journal.append({sampleRow("s-1", opening + 1)}, &error)) << error.toStdString();
    }
    StationJournal journal(path);
    ASSERT_TRUE(journal.open(&error));
    const auto all = journal.entries(0, &error);
    ASSERT_EQ(all->size(), 3u);
    EXPECT_TRUE((*all)[0].envoye);
    EXPECT_EQ((*all)[0].row.tooling, 2500);
    EXPECT_EQ((*all)[0].row.installation, "");
    EXPECT_EQ((*all)[0].row.exercise, 0);
    EXPECT_EQ((*all)[0].row.fingerprint, "");
    EXPECT_EQ((*all)[2].row, sampleRow("s-1", 2));
}

TEST(StationJournal, TheLatestSessionStartsAfterAnyOtherSessionsRow) {
    QTemporaryDir dir;
    StationJournal journal(dir.filePath("journal.sqlite"));
    QString error;
    ASSERT_TRUE(journal.open(&error)) << error.toStdString();
    EXPECT_EQ(journal.latestSessionStart(&error), 0);
    ASSERT_TRUE(journal.append({sampleRow("s-1", 1), sampleRow("s-1", 2)}, &error));
    EXPECT_EQ(journal.latestSessionStart(&error), 0);
    ASSERT_TRUE(journal.append({sampleRow("s-2", 1), sampleRow("s-1", 3), sampleRow("s-2", 2)}, &error));
    EXPECT_EQ(journal.latestSessionStart(&error), 4);
}

TEST(StationJournal, ImportsTheOldCsvOnceAndLeavesItAsItWas) {
    QTemporaryDir dir;
    const QByteArray csv =
        "heure,session,A,R,L,C,F,A1,A2,H,ecart_A1,ecart_A2,ecart_H,cout_outillage,cout_reglage,cout_total,essais,facture\n"
        "2026-12-01T09:00:00.000Z,1,16,10,65,36,80,130.5,144,37.5,-4.5,9,7.06,2500,350,2850,1,oui\n"
        "2026-12-01T09:01:00.000Z,1,9.6,10,65,36,80,133.25,136.5,35.25,-1.75,1.5,4.81,5000,700,5700,2,oui\n"
        "2026-12-01T09:01:30.000Z,1,9.6,10,65,36,80,133.25,136.5,35.25,-1.75,1.5,4.81,5000,700,5700,2,non\n"
        "2026-12-01T09:02:00.000Z,1,9.6,10,65,36,80,abc,136.5,35.25,-1.75,1.5,4.81,5000,700,5700,2,non\n"
        "2026-12-02T10:00:00.000Z,2,16,10,65,38,80,130,144,38,-5,9,7.56,2500,350,2850,1,oui\n";
    writeFile(dir.filePath("journal.csv"), csv);
    QString error;
    {
        StationJournal journal(dir.filePath("journal.sqlite"));
        ASSERT_TRUE(journal.open(&error, "P7")) << error.toStdString();
        auto all = journal.entries(0, &error);
        ASSERT_EQ(all->size(), 4u);
        const auto& r = *all;
        EXPECT_EQ(r[0].row.session, r[2].row.session);
        EXPECT_NE(r[0].row.session, r[3].row.session);
        EXPECT_EQ(r[0].row.session.size(), 36);
        std::vector<int> numeros, factures;
        for (const auto& e : r) numeros.push_back(e.row.number), factures.push_back(e.row.charged);
        EXPECT_EQ(numeros, (std::vector<int>{1, 2, 3, 1}));
        EXPECT_EQ(factures, (std::vector<int>{1, 1, 0, 1}));
        EXPECT_EQ(r[1].row.station, "P7");
        EXPECT_EQ(r[1].row.recorded, "2026-12-01T09:01:00.000Z");
        EXPECT_EQ(r[1].row.setting[0], 9.6);
        EXPECT_EQ(r[1].row.A1, 133.25);
        EXPECT_EQ(r[1].row.tooling, 5000);
        EXPECT_EQ(r[1].row.adjustment, 700);
        EXPECT_EQ(r[1].row.count, 2);
        EXPECT_FALSE(r[0].envoye);
    }
    // Rows the old console adds later are not taken again.
    writeFile(dir.filePath("journal.csv"), csv + csv.mid(csv.indexOf('\n') + 1));
    StationJournal again(dir.filePath("journal.sqlite"));
    ASSERT_TRUE(again.open(&error, "P7"));
    EXPECT_EQ(again.entries(0, &error)->size(), 4u);
    EXPECT_EQ(readFile(dir.filePath("journal.csv")).size(), 2 * csv.size() - csv.indexOf('\n') - 1);
}

TEST(StationJournal, SetsAFileThatIsNoDatabaseAsideAndStartsAnew) {
    QTemporaryDir dir;
    const QString path = dir.filePath("journal.sqlite");
    const QByteArray garbage(8192, 'x');
    writeFile(path, garbage);
    StationJournal journal(path);
    QString error;
    ASSERT_TRUE(journal.open(&error)) << error.toStdString();
    ASSERT_TRUE(journal.append({sampleRow("s", 1)}, &error));
    const QStringList aside = QDir(dir.path()).entryList({"journal.sqlite.bad-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(dir.filePath(aside[0])), garbage);
}

// The exercise the station is in, as the worker keeps it: an exam holds
// the coefficients until it is over, or its time is out by the station's
// clock; asking leaves the journal's files as they were.
TEST(StationJournal, AnExamRunsUntilItIsOverOrItsTimeIsOut) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("data"));
    EXPECT_FALSE(examRunning(dir.path()));  // no journal
    const QString path = dir.filePath("data/journal.sqlite");
    StationJournal journal(path);
    QString error;
    ASSERT_TRUE(journal.open(&error)) << error.toStdString();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::pair<CurrentExercise, bool> cases[] = {
        {{4, true, std::nullopt}, true},  {{4, true, now.addSecs(60)}, true}, {{4, true, now.addSecs(-1)}, false},
        {{4, false, std::nullopt}, false}, {{}, false}};
    for (const auto& [current, held] : cases) {
        ASSERT_TRUE(journal.writeCurrentExercise(current, &error)) << error.toStdString();
        EXPECT_EQ(examRunning(dir.path()), held) << current.number << current.exam;
        const auto read = journal.currentExercise(&error);
        ASSERT_TRUE(read) << error.toStdString();
        EXPECT_EQ(std::tie(read->number, read->exam, read->end), std::tie(current.number, current.exam, current.end));
    }
    journal.close();
    EXPECT_FALSE(examRunning(dir.path()));
    EXPECT_FALSE(QFile::exists(path + "-wal"));
}

TEST(StationSettings, DefaultsToTheHostNameAndKeepsTheRestOfTheFile) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("classe.ini");
    StationSettings none = StationSettings::load(ini);
    EXPECT_EQ(none.poste, QSysInfo::machineHostName());
    EXPECT_TRUE(none.stagiaire.isEmpty());
    EXPECT_TRUE(none.serveur.isEmpty());

    writeFile(ini, "[autre]\ncle=1\n[classe]\nposte=  Poste 4 \nserveur=postgresql://formateur@salle-b/pliage\n");
    StationSettings s = StationSettings::load(ini);
    EXPECT_EQ(s.poste, "Poste 4");
    EXPECT_EQ(s.serveur, "postgresql://formateur@salle-b/pliage");
    s.stagiaire = "Zoé Martin, groupe 2";
    QString error;
    ASSERT_TRUE(s.save(ini, &error));
    StationSettings back = StationSettings::load(ini);
    EXPECT_EQ(back.stagiaire, "Zoé Martin, groupe 2");
    EXPECT_EQ(back.serveur, s.serveur);
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value("autre/cle").toInt(), 1);
}

TEST(ClassServer, SplitsWhatTheDriverTakesFromWhatLibpqAloneKnows) {
    QString error;
    auto uri = ClassServer::parse("postgresql://formateur@salle-b:5433/pliage?sslmode=require", &error);
    ASSERT_TRUE(uri) << error.toStdString();
    EXPECT_EQ(uri->host, "salle-b");
    EXPECT_EQ(uri->port, 5433);
    EXPECT_EQ(uri->user, "formateur");
    EXPECT_EQ(uri->database, "pliage");
    const QStringList options = uri->options.split(';');
    EXPECT_TRUE(options.contains("sslmode='require'")) << uri->options.toStdString();
    EXPECT_TRUE(options.contains("connect_timeout=5"));

    auto keys = ClassServer::parse("host=10.0.0.2 dbname=pliage connect_timeout=2 application_name='poste 3'", &error);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->port, -1);
    EXPECT_TRUE(keys->options.split(';').contains("connect_timeout='2'"));
    EXPECT_FALSE(keys->options.contains("connect_timeout=5"));
    EXPECT_TRUE(keys->options.split(';').contains("application_name='poste 3'"));

    EXPECT_FALSE(ClassServer::parse("postgresql://poste:secret@salle-b/pliage", &error));
    EXPECT_TRUE(error.contains(".pgpass")) << error.toStdString();
    // salle-b's password must never go to another address.
    EXPECT_FALSE(ClassServer::parse("host=salle-b hostaddr=10.9.9.9 dbname=pliage", &error));
    EXPECT_TRUE(error.contains("hostaddr")) << error.toStdString();
    EXPECT_FALSE(ClassServer::parse("host=salle-b nimporte=quoi", &error));
    EXPECT_TRUE(error.startsWith("Chaîne de connexion au serveur de classe inutilisable")) << error.toStdString();
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "app/services/qt/keychain_secret_store.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>
#include <QVariant>

#include <memory>

namespace korvalt {

namespace {

QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Deletes a finished job; a job still running (timed out) deletes itself when it ends.
struct JobDeleter {
    void operator()(QKeychain::Job* job) const {
        if (job->property("korvaltFinished").toBool()) {
            delete job;
        } else {
            job->setAutoDelete(true);
        }
    }
};

template <class J>
using JobPtr = std::unique_ptr<J, JobDeleter>;

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout) {}

bool KeychainSecretStore::run(QKeychain::Job* job) const {
    job->setAutoDelete(false);
    // Never let QtKeychain put a secret into plain settings when the keychain is missing.
    job->setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [job, &loop] {
        job->setProperty("korvaltFinished", true);
        loop.quit();
    });
    QTimer::singleShot(timeout_, &loop, &QEventLoop::quit);
    job->start();
    if (!job->property("korvaltFinished").toBool()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!job->property("korvaltFinished").toBool()) {
        available_ = false;
        lastError_ = QStringLiteral("The keychain did not answer in time");
        return false;
    }
    return true;
}

bool KeychainSecretStore::noteError(const QKeychain::Job& job) const {
    lastError_ = job.errorString();
    switch (job.error()) {
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
        case QKeychain::OtherError:
            available_ = false;
            return false;
        default:
            return true;
    }
}

std::optional<std::string> KeychainSecretStore::get(std::string_view key) const {
    if (!available_) {
        return std::nullopt;
    }
    JobPtr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(service_));
    job->setKey(qText(key));
    if (!run(job.get())) {
        return std::nullopt;
    }
    if (job->error() == QKeychain::NoError) {
        return job->textData().toStdString();
    }
    if (job->error() != QKeychain::EntryNotFound) {
        noteError(*job);
    }
    return std::nullopt;
}

bool KeychainSecretStore::set(std::string_view key, std::string_view value) {
    if (!available_) {
        return false;
    }
    JobPtr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(service_));
    job->setKey(qText(key));
    job->setTextData(qText(value));
    if (!run(job.get())) {
        return false;
    }
    if (job->error() == QKeychain::NoError) {
        return true;
    }
    noteError(*job);
    return false;
}

bool KeychainSecretStore::remove(std::string_view key) {
    if (!available_) {
        return false;
    }
    JobPtr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(service_));
    job->setKey(qText(key));
    if (!run(job.get())) {
        return false;
    }
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound) {
        return true;
    }
    noteError(*job);
    return false;
}

}  // namespace korvalt

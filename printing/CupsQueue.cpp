#include "printing/CupsQueue.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

// The types and prototypes only: libcups itself is loaded on first use, so
// the window, which asks a queue only when it prints to one, does not start
// up with libcups and the twenty-odd libraries it pulls in (GnuTLS,
// Kerberos, Avahi, ...).
#include <cups/cups.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <type_traits>

namespace cupsqueue {
namespace {

// Every libcups function this file calls, resolved once by name.
#define CUPS_FUNCTIONS(X)                                                                      \
    X(cupsAddOption) X(cupsCancelJob2) X(cupsCreateJob) X(cupsDoRequest) X(cupsEncryption)      \
    X(cupsFinishDocument) X(cupsFreeDests) X(cupsFreeOptions) X(cupsGetNamedDest)               \
    X(cupsGetOption) X(cupsLastError) X(cupsLastErrorString) X(cupsServer)                      \
    X(cupsStartDocument) X(cupsUser) X(cupsWriteRequestData) X(httpAssembleURIf) X(httpClose)    \
    X(httpConnect2) X(httpReconnect2) X(ippAddBoolean) X(ippAddInteger) X(ippAddString)         \
    X(ippDelete) X(ippFindAttribute) X(ippFirstAttribute) X(ippGetGroupTag) X(ippGetInteger)    \
    X(ippGetName) X(ippGetString) X(ippNewRequest) X(ippNextAttribute) X(ippPort)

struct LibCups {
#define CUPS_POINTER(name) decltype(&::name) name = nullptr;
    CUPS_FUNCTIONS(CUPS_POINTER)
#undef CUPS_POINTER
    QString loadError;  // why libcups is not there; empty once every function is
};

// Loaded on the first call and kept for the life of the process (libcups
// keeps per-thread state that must outlive any connection of ours).
const LibCups& loadLibCups()
{
    static const LibCups loaded = [] {
        constexpr const char* kLibrary = "libcups.so.2";
        LibCups cups;
        void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            cups.loadError = QStringLiteral("the CUPS client library cannot be loaded (%1)")
                                 .arg(QString::fromLocal8Bit(::dlerror()));
            return cups;
        }
        const char* missing = nullptr;
        auto resolve = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(library, name));
            if (!slot && !missing)
                missing = name;
        };
#define CUPS_RESOLVE(name) resolve(cups.name, #name);
        CUPS_FUNCTIONS(CUPS_RESOLVE)
#undef CUPS_RESOLVE
        if (missing)
            cups.loadError = QStringLiteral("%1 has no %2; the CUPS client library is too old")
                                 .arg(QLatin1StringView(kLibrary), QLatin1StringView(missing));
        return cups;
    }();
    return loaded;
}

// Only called once connectToScheduler has found the library whole.
const LibCups& cups() { return loadLibCups(); }

struct HttpClose {
    void operator()(http_t* http) const { cups().httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct DestFree {
    void operator()(cups_dest_t* dest) const { cups().cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

struct IppDelete {
    void operator()(ipp_t* ipp) const { cups().ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// cups_option_t arrays grow by reallocation through cupsAddOption.
class Options {
public:
    Options() = default;
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
    ~Options() { cups().cupsFreeOptions(count_, options_); }

    void add(const char* name, const QString& value)
    {
        count_ = cups().cupsAddOption(name, value.toUtf8().constData(), count_, &options_);
    }
    int count() const { return count_; }
    cups_option_t* data() const { return options_; }

private:
    int count_ = 0;
    cups_option_t* options_ = nullptr;
};

QString lastError() { return QString::fromUtf8(cups().cupsLastErrorString()); }

// Text and name values come with or without a language tag; "" for none.
QString textOf(ipp_t* response, const char* name)
{
    ipp_attribute_t* attribute =
        response ? cups().ippFindAttribute(response, name, IPP_TAG_ZERO) : nullptr;
    const char* text = attribute ? cups().ippGetString(attribute, 0, nullptr) : nullptr;
    return text ? QString::fromUtf8(text) : QString();
}

// A connection of our own, so that "the scheduler is not there" is told
// apart from "it has no such queue": libcups' shared connection reports
// both as a missing printer. libcups keeps no cause for a failed connect
// but its own words ("Host is down" for a missing socket too), so the error
// also says where the scheduler was looked for.
Connection connectToScheduler(QString* error)
{
    // Without libcups there is no scheduler to reach, and that is the reason.
    if (const QString& missing = loadLibCups().loadError; !missing.isEmpty()) {
        *error = missing;
        return nullptr;
    }
    const QString server = QString::fromUtf8(cups().cupsServer());
    // With no wait given this only resolves the address; connecting follows.
    Connection http(cups().httpConnect2(cups().cupsServer(), cups().ippPort(), nullptr, AF_UNSPEC,
                                        cups().cupsEncryption(), 1, 0, nullptr));
    if (http && cups().httpReconnect2(http.get(), 5000, nullptr) != 0)
        http.reset();
    if (!http)
        *error = QStringLiteral("%1: %2").arg(server, lastError());
    return http;
}

// Qt names a queue instance "queue/instance"; the scheduler knows the queue.
QByteArray schedulerName(const QString& queue) { return queue.section(u'/', 0, 0).toUtf8(); }

// The address the scheduler answers to for a queue, printer or class.
QByteArray printerUri(const cups_dest_t& dest)
{
    if (const char* uri =
            cups().cupsGetOption("printer-uri-supported", dest.num_options, dest.options))
        return uri;
    char assembled[HTTP_MAX_URI];
    cups().httpAssembleURIf(HTTP_URI_CODING_ALL, assembled, sizeof assembled, "ipp", nullptr,
                            "localhost", 0, "/printers/%s", dest.name);
    return assembled;
}

ipp_t* newRequest(ipp_op_t operation, const char* target, const QByteArray& uri)
{
    ipp_t* request = cups().ippNewRequest(operation);
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, target, nullptr, uri.constData());
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        cups().cupsUser());
    return request;
}

QByteArray jobUri(int jobId)
{
    char uri[HTTP_MAX_URI];
    cups().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                            "/jobs/%d", jobId);
    return uri;
}

bool succeeded(ipp_status_t status) { return status <= IPP_STATUS_OK_EVENTS_COMPLETE; }

// Sends a request and keeps the answer only when the scheduler granted it.
Ipp ask(http_t* http, ipp_t* request)
{
    Ipp response(cups().cupsDoRequest(http, request, "/"));
    if (response && !succeeded(cups().cupsLastError()))
        response.reset();
    return response;
}

// Cupsd's dest list leaves the state message out; it holds the reason given
// to cupsreject or cupsdisable.
QString stateMessage(http_t* http, const cups_dest_t& dest)
{
    ipp_t* request = newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", printerUri(dest));
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                        nullptr, "printer-state-message");
    return textOf(ask(http, request).get(), "printer-state-message");
}

Dest namedDest(http_t* http, const QString& queue)
{
    const QByteArray name = schedulerName(queue);
    return Dest(
        cups().cupsGetNamedDest(http, queue.isEmpty() ? nullptr : name.constData(), nullptr));
}

QueueStatus statusOn(http_t* http, const QString& queue)
{
    QueueStatus status;
    status.name = queue;
    status.reachable = true;
    const Dest dest = namedDest(http, queue);
    if (!dest) {
        status.reason = lastError();
        return status;
    }
    status.name = QString::fromUtf8(dest->name);
    status.exists = true;
    auto option = [&](const char* key) {
        return QString::fromUtf8(cups().cupsGetOption(key, dest->num_options, dest->options));
    };
    status.accepting = option("printer-is-accepting-jobs") == u"true";
    status.paused = option("printer-state").toInt() == IPP_PSTATE_STOPPED;
    status.reason = stateMessage(http, *dest);
    if (status.reason.isEmpty()) {
        QStringList reasons = option("printer-state-reasons").split(u',', Qt::SkipEmptyParts);
        reasons.removeAll(QStringLiteral("none"));
        status.reason = reasons.join(u", ");
    }
    return status;
}

void cancelJob(const QByteArray& queue, int jobId)
{
    QString ignored;
    if (const Connection http = connectToScheduler(&ignored))
        cups().cupsCancelJob2(http.get(), queue.constData(), jobId, 0);
}

// The job exists once created; a document that does not arrive whole must
// not leave it waiting for the rest.
QString sendDocument(http_t* http, const QByteArray& queue, int jobId, const QByteArray& title,
                     QFile& pdf)
{
    if (cups().cupsStartDocument(http, queue.constData(), jobId, title.constData(), CUPS_FORMAT_PDF,
                                 1) != HTTP_STATUS_CONTINUE)
        return lastError();
    char buffer[64 * 1024];
    qint64 got = 0;
    while ((got = pdf.read(buffer, sizeof buffer)) > 0) {
        if (cups().cupsWriteRequestData(http, buffer, static_cast<size_t>(got)) !=
            HTTP_STATUS_CONTINUE)
            break;
    }
    const QString readError = got < 0 ? pdf.errorString() : QString();
    // The request has to be ended either way, to read the scheduler's answer.
    const ipp_status_t finished = cups().cupsFinishDocument(http, queue.constData());
    if (!readError.isEmpty())
        return readError;
    return succeeded(finished) ? QString() : lastError();
}

JobState fromIpp(int state)
{
    switch (state) {
    case IPP_JSTATE_PENDING:
        return JobState::Pending;
    case IPP_JSTATE_HELD:
        return JobState::Held;
    case IPP_JSTATE_PROCESSING:
        return JobState::Processing;
    case IPP_JSTATE_STOPPED:
        return JobState::Stopped;
    case IPP_JSTATE_CANCELED:
        return JobState::Canceled;
    case IPP_JSTATE_ABORTED:
        return JobState::Aborted;
    case IPP_JSTATE_COMPLETED:
        return JobState::Completed;
    default:
        return JobState::Unknown;
    }
}

}  // namespace

QueueStatus queueStatus(const QString& queue)
{
    QString error;
    const Connection http = connectToScheduler(&error);
    if (!http) {
        QueueStatus status;
        status.name = queue;
        status.reason = error;
        return status;
    }
    return statusOn(http.get(), queue);
}

Submission submitPdf(const QString& queue, const QString& pdfPath, const QString& title,
                     const SubmitOptions& options)
{
    Submission submission;
    submission.queue.name = queue;
    QFile pdf(pdfPath);
    if (!pdf.open(QIODevice::ReadOnly)) {
        submission.error = QStringLiteral("%1: %2").arg(pdfPath, pdf.errorString());
        return submission;
    }
    const Connection http = connectToScheduler(&submission.queue.reason);
    if (!http) {
        submission.error = submission.queue.reason;
        return submission;
    }
    submission.queue = statusOn(http.get(), queue);
    if (!submission.queue.takesJobs()) {
        submission.error = submission.queue.reason;
        return submission;
    }

    Options jobOptions;
    jobOptions.add("copies", QString::number(std::max(1, options.copies)));
    if (!options.media.isEmpty())
        jobOptions.add("media", options.media);
    if (!options.sides.isEmpty())
        jobOptions.add("sides", options.sides);
    const QByteArray name = submission.queue.name.toUtf8();
    const QByteArray jobTitle = title.toUtf8();
    const int jobId = cups().cupsCreateJob(http.get(), name.constData(), jobTitle.constData(),
                                           jobOptions.count(), jobOptions.data());
    if (jobId <= 0) {
        // The queue may have been stopped or emptied of jobs since it was
        // asked; its own reason says more than libcups' error then.
        submission.error = lastError();
        const QueueStatus now = statusOn(http.get(), queue);
        if (!now.takesJobs() && !now.reason.isEmpty()) {
            submission.queue = now;
            submission.error = now.reason;
        }
        return submission;
    }
    submission.error = sendDocument(http.get(), name, jobId, jobTitle, pdf);
    if (!submission.error.isEmpty()) {
        cancelJob(name, jobId);
        return submission;
    }
    submission.jobId = jobId;
    return submission;
}

JobState jobState(int jobId)
{
    QString error;
    const Connection http = connectToScheduler(&error);
    if (!http || jobId <= 0)
        return JobState::Unknown;
    ipp_t* request = newRequest(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", jobUri(jobId));
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                        nullptr, "job-state");
    const Ipp response = ask(http.get(), request);
    ipp_attribute_t* state =
        response ? cups().ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM) : nullptr;
    return state ? fromIpp(cups().ippGetInteger(state, 0)) : JobState::Unknown;
}

QString QueueStatus::refusal() const
{
    if (!reachable)
        return QStringLiteral(u"打印系统没有响应（%1）").arg(reason);
    if (!exists)
        return name.isEmpty() ? QStringLiteral(u"没有默认打印机") : QStringLiteral(u"没有名为 %1 的打印机").arg(name);
    if (!accepting)
        return reason.isEmpty() ? QStringLiteral(u"打印机 %1 不接受新作业").arg(name)
                                : QStringLiteral(u"打印机 %1 不接受新作业（%2）").arg(name, reason);
    return QStringLiteral(u"打印机 %1 没有收下这份作业").arg(name);
}

}  // namespace cupsqueue

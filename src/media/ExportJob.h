#pragma once

// One export running on a worker thread. Progress and preview frames reach the GUI thread queued;
// Stop cancels through the engine's token. The job outlives its window safely: a window that closes
// cancels it and waits for the thread.

#include "export/core/ExportTypes.h"
#include "media/ExportEntry.h"

#include <QImage>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

namespace knt {

// How an export ended.
struct ExportOutcome {
    enum class Kind { finished, stopped, failed };
    Kind kind = Kind::finished;
    std::string error; // failed only: the engine's description
};

// Runs the engine for a job; replaceable in tests.
using ExportRunner = std::function<void(const ExportJobSpec& job, const exporter::ExportCallbacks& callbacks,
                                        const exporter::CancelToken& cancel)>;

// The real engine: the GPU path when the job asks for it, else the CPU path.
ExportRunner defaultExportRunner();

// Maps what the runner threw to an outcome: the engines' cancellations are stops; anything else
// fails with its description.
ExportOutcome outcomeOfCurrentException();

class ExportJob : public QObject {
    Q_OBJECT
public:
    ExportJob(ExportJobSpec spec, ExportRunner runner, QObject* parent = nullptr);
    // Cancels and waits for the worker.
    ~ExportJob() override;

    void start();
    void cancel();
    bool isRunning() const;
    const ExportJobSpec& spec() const { return m_spec; }

signals:
    void progressed(double fraction);
    void previewed(const QImage& frame);
    void ended(const knt::ExportOutcome& outcome);

private:
    ExportJobSpec m_spec;
    ExportRunner m_runner;
    std::shared_ptr<exporter::CancelToken> m_cancel;
    QThread* m_thread = nullptr;
};

} // namespace knt

Q_DECLARE_METATYPE(knt::ExportOutcome)

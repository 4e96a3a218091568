// Files the application reads back from disk, which anything with access to
// the user's folders may have changed: the cache ledger, flow payloads and
// their recovery sidecars, synced baselines, the custom template file and the
// settings file. The first byte picks the reader ("a" to "f", or any byte
// modulo their number), the rest is the file.
#include "core/CacheMetadata.h"
#include "core/JsonDecoding.h"
#include "core/LocalCacheManager.h"
#include "core/SavedFlow.h"
#include "core/SyncedFlowBaseline.h"
#include "formats/CustomFlowTemplate.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

enum Reader { Ledger, Payload, Baseline, BareGrid, CustomTemplates, Settings, ReaderCount };

int readerFor(uint8_t selector)
{
    const int letter = (selector | 0x20) - 'a';
    return letter >= 0 && letter < ReaderCount ? letter : selector % ReaderCount;
}

// Payloads and sidecars are read alike: the structural pre-scan, the parse
// at the cache's depth, the record with ISO dates, then the cost bound.
void payload(QByteArrayView bytes)
{
    if (bytes.size() > qs::LocalCacheManager::kMaxPayloadBytes || !qs::LocalCacheManager::preflightFlowJSON(bytes))
        return;
    const auto value = qs::json::parse(bytes, 33);
    if (!value)
        return;
    const auto flow = qs::SavedFlow::decode(*value, qs::decoding::DateCoding::iso8601());
    if (flow)
        (void)qs::LocalCacheManager::validatedFlowCost(*flow);
}

void settings(QByteArrayView bytes)
{
    // An unreadable file is set aside beside it; each input gets a fresh
    // folder so those do not pile up over a long run.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("UserDefaults.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(bytes.data(), bytes.size());
    file.close();
    qs::UserDefaults defaults(path);
    for (const QString &key : defaults.keys()) {
        (void)defaults.object(key);
        (void)defaults.string(key);
        (void)defaults.date(key);
        (void)defaults.map(key);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (readerFor(data[0])) {
    case Ledger:
        if (const auto ledger = qs::CacheMetadata::decode(bytes))
            (void)ledger->encode();
        break;
    case Payload:
        payload(bytes);
        break;
    case Baseline:
        if (const auto baseline = qs::SyncedFlowBaseline::decode(bytes)) {
            if (!qs::SyncedFlowBaseline::decode(baseline->encodedBytes()))
                std::abort();
        }
        break;
    case BareGrid:
        (void)qs::SyncedFlowBaseline::decodeBareGrid(bytes);
        break;
    case CustomTemplates:
        if (const auto templates = qs::CustomFlowTemplateFile::decode(bytes))
            (void)qs::CustomFlowTemplateFile::encode(*templates);
        break;
    case Settings:
        settings(bytes);
        break;
    }
    return 0;
}

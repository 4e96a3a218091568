#include "library/PrepIndex.h"

namespace qs {

PrepIndex &PrepIndex::shared()
{
    static PrepIndex instance;
    return instance;
}

PrepIndex::PrepIndex() : m_executor(QStringLiteral("quillstone.prepindex")) {}

void PrepIndex::discardIndexState()
{
    ++accountGeneration;
    blocks.clear();
}

} // namespace qs

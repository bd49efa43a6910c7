// Feeds arbitrary bytes to both grid readers and the string-list reader.
#include "service/db/serialization.h"
#include "service/db/virtualset.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    service::TDBResultSet copy;
    // Rows are fetched only from bytes the reader accepted, and GetIsNull on each field reaches
    // into every row that came out.
    if (service::TStringDBResultSet::DeSerialize(copy, aData, aSize)) {
        service::TDBRow* row;
        while (copy.FetchRow(row))
            for (int i = 0; i < row->FieldCount(); ++i)
                row->GetFieldByIndex(i)->GetIsNull();
    }
    service::TVirtualResultSet virt;
    virt.DeSerialize(aData, aSize);
    std::vector<std::string> list;
    // A foundation::Exception is a legitimate answer to malformed list bytes; another exception
    // type would escape and end the run.
    try {
        service::DeserializeStringList(aData, aSize, list);
    } catch (const foundation::Exception&) {
    }
    return 0;
}

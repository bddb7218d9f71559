/*
 * The default CreateKeyWithValues: creates or opens the key, writes each value until one fails,
 * then closes the key it opened.
 */
#include "platform/RegistryStore.h"

namespace tarnbeck {

std::int32_t RegistryStore::CreateKeyWithValues(RegHandle hive, const std::string& subKey,
                                                const std::vector<StringValue>& values) {
    RegHandle key = 0;
    std::int32_t rc = CreateKey(hive, subKey, key);
    if (rc != regresult::Success) {
        return rc;
    }
    for (const StringValue& value : values) {
        rc = SetStringValue(key, value.name, value.data);
        if (rc != regresult::Success) {
            break;
        }
    }
    const std::int32_t closed = CloseKey(key);
    // A failed write outranks the close's result; otherwise the close's code is returned.
    return rc != regresult::Success ? rc : closed;
}

}  // namespace tarnbeck

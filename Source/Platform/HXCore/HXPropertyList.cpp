/*
 * Converts property lists between bytes and QVariant through libplist. Reading parses the bytes
 * into a node tree, which toVariant() walks into maps, lists and plain values; writing builds a
 * tree with fromVariant() and has libplist write it as binary or XML. Both walks are recursive and
 * give up on the whole value when one part cannot be converted. PlistPtr owns a tree, or a
 * container still being built, so that an early return frees it.
 */
#include "HXPropertyList.h"

#include "HXLog.h"
#include "HXStatus.h"

#include <QDateTime>
#include <QTimeZone>

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

namespace {

// Seconds between the Unix epoch and the property-list epoch (2001-01-01 UTC).
constexpr qint64 kPlistEpochOffset = 978307200;

struct PlistDeleter {
    void operator()(void* inNode) const { if (inNode) plist_free(static_cast<plist_t>(inNode)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// outValue is assigned only on success, so a failed list or dictionary leaves it as it was. Child
// nodes are borrowed from the tree that the caller owns.
int toVariant(plist_t inNode, QVariant& outValue, int inDepth)
{
    // The depth limit keeps deeply nested input from using up the stack; the root is at depth 0.
    if (!inNode || inDepth > 512)
        return kHXStatusBadInput;
    switch (plist_get_node_type(inNode)) {
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(inNode, &v);
        outValue = bool(v);
        return kHXStatusOK;
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(inNode, &v);
        outValue = qint64(v); // libplist keeps negative integers in two's complement
        return kHXStatusOK;
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(inNode, &v);
        outValue = v;
        return kHXStatusOK;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* v = nullptr;
        plist_get_string_val(inNode, &v);
        outValue = QString::fromUtf8(v ? v : "");
        std::free(v);
        return kHXStatusOK;
    }
    case PLIST_DATA: {
        char* v = nullptr;
        uint64_t length = 0;
        plist_get_data_val(inNode, &v, &length);
        // The length is passed on, so zero bytes inside the data survive. QByteArray copies, which
        // lets the buffer be freed next.
        outValue = QByteArray(v, int(length));
        std::free(v);
        return kHXStatusOK;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(inNode, &sec, &usec);
        // Dates count from 2001, so sec 0 becomes 978307200000 ms. Microseconds are cut to whole
        // milliseconds: 1999 gives 1.
        outValue = QDateTime::fromMSecsSinceEpoch((qint64(sec) + kPlistEpochOffset) * 1000 + usec / 1000,
                                                  QTimeZone::utc());
        return kHXStatusOK;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(inNode);
        for (uint32_t i = 0; i < n; ++i) {
            QVariant item;
            // Each level logs the failure as it returns, so an error inside nested lists leaves
            // several entries.
            HX_CHECK(toVariant(plist_array_get_item(inNode, i), item, inDepth + 1));
            list.push_back(item);
        }
        outValue = list;
        return kHXStatusOK;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(inNode, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(inNode, it, &key, &value);
            // A null key marks the end. The key is a copy that must be freed on each path; the
            // value stays with the dictionary.
            if (!key)
                break;
            QVariant item;
            const int status = toVariant(value, item, inDepth + 1);
            const QString name = QString::fromUtf8(key);
            std::free(key);
            // HX_CHECK would return without freeing the iterator, so its log and return are
            // written out here.
            if (status != kHXStatusOK) {
                std::free(it);
                HX_LOG_STATUS(status);
                return status;
            }
            map.insert(name, item);
        }
        std::free(it);
        outValue = map;
        return kHXStatusOK;
    }
    default:
        return kHXStatusBadInput;
    }
}

// Returns a new tree that the caller owns, or null when a value has no case here, such as an
// invalid QVariant. It logs nothing; the public function reports the failure.
plist_t fromVariant(const QVariant& inValue, int inDepth)
{
    if (inDepth > 512)
        return nullptr;
    switch (inValue.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(inValue.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        // A negative number goes in as two's complement, which toVariant() turns back: -1 is held
        // as 2^64 - 1.
        return plist_new_uint(uint64_t(inValue.toLongLong()));
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return plist_new_uint(inValue.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(inValue.toDouble());
    case QMetaType::QString:
        return plist_new_string(inValue.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray bytes = inValue.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = inValue.toDateTime().toMSecsSinceEpoch() - kPlistEpochOffset * 1000;
        qint64 sec = ms / 1000;
        qint64 rem = ms % 1000;
        // Division rounds toward zero, but the fraction must not be negative: 1 ms before 2001
        // gives sec 0 and rem -1, corrected to sec -1 and 999000 microseconds.
        if (rem < 0) { rem += 1000; --sec; }
        return plist_new_date(int32_t(sec), int32_t(rem * 1000));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        PlistPtr array(plist_new_array());
        for (const QVariant& item : inValue.toList()) {
            plist_t node = fromVariant(item, inDepth + 1);
            if (!node)
                return nullptr;
            // The array takes over the node, which is then freed with the array if a later item
            // fails.
            plist_array_append_item(static_cast<plist_t>(array.get()), node);
        }
        return static_cast<plist_t>(array.release());
    }
    case QMetaType::QVariantMap: {
        PlistPtr dict(plist_new_dict());
        const QVariantMap map = inValue.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            plist_t node = fromVariant(it.value(), inDepth + 1);
            if (!node)
                return nullptr;
            plist_dict_set_item(static_cast<plist_t>(dict.get()), it.key().toUtf8().constData(), node);
        }
        return static_cast<plist_t>(dict.release());
    }
    default:
        return nullptr;
    }
}

} // namespace

int HXUtilsCreatePropertyListFromData(const QByteArray& inData, QVariant& outValue)
{
    outValue = QVariant();
    if (inData.size() < 8) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    plist_t root = nullptr;
    plist_from_memory(inData.constData(), uint32_t(inData.size()), &root);
    // Takes the tree at once, so the return hidden in HX_CHECK frees it too.
    PlistPtr owner(root);
    if (!root) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HX_CHECK(toVariant(root, outValue, 0));
    return kHXStatusOK;
}

int HXUtilsCreatePropertyListData(const QVariant& inValue, int inFormat, QByteArray& outData)
{
    outData.clear();
    if (inFormat != kHXPropertyListBinaryFormat && inFormat != kHXPropertyListXMLFormat) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    PlistPtr root(fromVariant(inValue, 0));
    if (!root) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    if (inFormat == kHXPropertyListBinaryFormat) {
        plist_to_bin(static_cast<plist_t>(root.get()), &bytes, &length);
        // Copied before the buffer is released; each output format has its own matching free call.
        outData = QByteArray(bytes, int(length));
        plist_to_bin_free(bytes);
    } else {
        plist_to_xml(static_cast<plist_t>(root.get()), &bytes, &length);
        outData = QByteArray(bytes, int(length));
        plist_to_xml_free(bytes);
    }
    // No status is read from the libplist writers, so empty output is the sign that writing
    // failed.
    if (outData.isEmpty()) {
        HX_LOG_STATUS(kHXStatusOutOfMemory);
        return kHXStatusOutOfMemory;
    }
    return kHXStatusOK;
}

#include "objectdesk/object_row.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <utility>

namespace objectdesk {

void ObjectRow::rankRows(const std::vector<ObjectRow*>& rows, int column)
{
    if (rows.empty())
        return;
    // Rows ranked together keep their ranks while none of them changed (a changed row has none).
    const auto ranked = [&](const ObjectRow* row) {
        return row->m_rankedBy != 0 && row->m_rankedBy == rows.front()->m_rankedBy && row->m_rankedColumn == column;
    };
    if (std::all_of(rows.begin(), rows.end(), ranked))
        return;
    const bool texts = byCodeUnits();
    for (const ObjectRow* row : rows) {
        if (!row->sortKey(column, texts))
            return;
    }
    // Texts are copied side by side, so that the sort reads them from one block.
    QString block;
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    if (texts) {
        qsizetype length = 0;
        for (const ObjectRow* row : rows)
            length += row->m_sortKey->text.size();
        block.reserve(length);
        spans.reserve(rows.size());
        for (const ObjectRow* row : rows) {
            spans.emplace_back(block.size(), row->m_sortKey->text.size());
            block.append(row->m_sortKey->text);
        }
    }
    // Past the start that all the texts share, each text's next eight code units as two numbers that
    // order as they do, beside its place: the sort tells most pairs apart by these alone.
    struct Head {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        std::uint32_t index = 0;
    };
    std::vector<Head> heads(rows.size());
    if (texts) {
        qsizetype common = spans.front().second;
        const QChar* first = block.constData() + spans.front().first;
        for (const auto& [at, length] : spans) {
            common = std::min(common, length);
            const QChar* text = block.constData() + at;
            qsizetype same = 0;
            while (same < common && text[same] == first[same])
                ++same;
            common = same;
        }
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const qsizetype at = spans[i].first;
            const qsizetype length = spans[i].second;
            const auto unit = [&](qsizetype k) -> std::uint64_t {
                return common + k < length ? block[at + common + k].unicode() : 0U;
            };
            heads[i].high = unit(0) << 48 | unit(1) << 32 | unit(2) << 16 | unit(3);
            heads[i].low = unit(4) << 48 | unit(5) << 32 | unit(6) << 16 | unit(7);
        }
    }
    for (std::size_t i = 0; i < heads.size(); ++i)
        heads[i].index = static_cast<std::uint32_t>(i);
    const auto compareHeads = [&](const Head& x, const Head& y) {
        if (!texts)
            return compare(*rows[x.index]->m_sortKey, *rows[y.index]->m_sortKey);
        if (x.high != y.high)
            return x.high < y.high ? -1 : 1;
        if (x.low != y.low)
            return x.low < y.low ? -1 : 1;
        return QStringView(block)
            .sliced(spans[x.index].first, spans[x.index].second)
            .compare(QStringView(block).sliced(spans[y.index].first, spans[y.index].second));
    };
    std::sort(heads.begin(), heads.end(), [&](const Head& x, const Head& y) { return compareHeads(x, y) < 0; });

    static std::uint64_t rankings = 0;
    const std::uint64_t ranking = ++rankings;
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < heads.size(); ++i) {
        if (i > 0 && compareHeads(heads[i - 1], heads[i]) != 0)
            ++rank;
        ObjectRow& row = *rows[heads[i].index];
        row.m_rank = rank;
        row.m_rankedColumn = column;
        row.m_rankedBy = ranking;
    }
}

} // namespace objectdesk

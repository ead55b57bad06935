#include "magma/mef_pool.h"

#include "common/exception.h"
#include "common/log_file.h"

namespace magma {

namespace {

constexpr std::size_t kPage = 4096;

std::uint16_t u16At(const std::uint8_t* b)
{
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

// Decodes count following points, each the one before plus its step, into out[0..count).
template <int Width>
const std::uint8_t* readSteps(const std::uint8_t* cursor, std::size_t count, int shift, TmPoint<int> at,
                              TmPoint<int>* out, TmPoint<int>& step)
{
    for (std::size_t k = 0; k < count; ++k, cursor += Width) {
        decodePoint<Width>(cursor, step);
        at += step << shift;
        out[k] = at;
    }
    return cursor;
}

using StepReader = const std::uint8_t* (*)(const std::uint8_t*, std::size_t, int, TmPoint<int>, TmPoint<int>*,
                                           TmPoint<int>&);
// By width; a parsed plot has only widths 2 to 7 where there are following points.
constexpr StepReader kStepReaders[8] = {nullptr,       nullptr,       &readSteps<2>, &readSteps<3>,
                                        &readSteps<4>, &readSteps<5>, &readSteps<6>, &readSteps<7>};

} // namespace

MefDriver::MefDriver(MefPool& pool, int slotCount, int slotSize)
    : m_pool(pool), m_slotCount(slotCount > 0 && slotSize > 0 ? slotCount : 0),
      m_slotSize(slotCount > 0 && slotSize > 0 ? slotSize : 0)
{
}

void MefDriver::begin()
{
    m_pool.setKeepOpen(true);
    if (m_slotCount == 0)
        return;
    if (!m_slots) {
        m_slotMemory = std::make_unique<std::uint8_t[]>(std::size_t(m_slotCount) * std::size_t(m_slotSize));
        m_slots = std::make_unique<Slot[]>(static_cast<std::size_t>(m_slotCount));
        for (int i = 0; i < m_slotCount; ++i)
            m_slots[i].memory = m_slotMemory.get() + std::size_t(i) * std::size_t(m_slotSize);
    }
    for (int i = 0; i < m_slotCount; ++i)
        if (m_slots[i].age < 2)
            ++m_slots[i].age;
}

void MefDriver::end()
{
    m_pool.setKeepOpen(false);
    forgetCurrent();
}

void MefDriver::forgetCurrent()
{
    m_sheet = -1;
    m_plot = 0;
    m_plotData = m_first = m_cursor = nullptr;
    m_member = m_left = m_index = 0;
}

bool MefDriver::find(int sheet, int plot)
{
    if (m_plotData && sheet == m_sheet && plot == m_plot) {
        rewind();
        return true;
    }
    if (!m_slots)
        return false;
    for (int i = 0; i < m_slotCount; ++i) {
        Slot& slot = m_slots[i];
        if (slot.sheet != sheet || slot.plot != plot || slot.sheet < 0)
            continue;
        slot.age = 0;
        // A slot holds only plots that parsed when they were loaded: only the header is read.
        return makeCurrent(sheet, plot, slot.memory, slot.size, true);
    }
    return false;
}

bool MefDriver::load(int sheet, int plot, std::uint32_t offset, std::uint32_t size, const filedriver::FilePath& path)
{
    forgetCurrent();
    Slot* slot = nullptr;
    if (m_slots && size <= static_cast<std::uint32_t>(m_slotSize))
        for (int i = 0; i < m_slotCount && !slot; ++i)
            if (m_slots[i].age == 2)
                slot = &m_slots[i];
    if (slot) {
        // The slot's old plot is gone as soon as reading over it starts.
        slot->sheet = -1;
        slot->age = 2;
    }
    std::uint8_t* target = slot ? slot->memory : m_pool.buffer(size);
    if (!m_pool.read(target, offset, size, path))
        return false;
    if (!makeCurrent(sheet, plot, target, size)) {
        g_log.error(false, L"MefDriver: plot %d of '%ls' is damaged, no entities read from it", plot, path.c_str());
        return false;
    }
    if (slot) {
        slot->sheet = sheet;
        slot->plot = plot;
        slot->age = 0;
        slot->size = size;
    }
    return true;
}

bool MefDriver::makeCurrent(int sheet, int plot, const std::uint8_t* data, std::size_t size, bool checked)
{
    if (!m_info.parse(data, size, !checked)) {
        forgetCurrent();
        return false;
    }
    m_sheet = sheet;
    m_plot = plot;
    m_plotData = data;
    m_first = data + m_info.firstRecord();
    rewind();
    return true;
}

void MefDriver::rewind()
{
    m_cursor = m_first;
    m_member = -1;
    m_left = 0;
    m_index = 0;
}

void MefDriver::jump(std::size_t offset, int member, int index)
{
    m_cursor = m_plotData + offset;
    m_member = member;
    m_left = 1;
    m_index = index;
}

void MefDriver::release()
{
    m_slots.reset();
    m_slotMemory.reset();
    forgetCurrent();
}

std::size_t MefDriver::weight() const
{
    std::size_t bytes = sizeof *this;
    if (m_slots)
        bytes += std::size_t(m_slotCount) * (std::size_t(m_slotSize) + sizeof(Slot));
    return bytes;
}

template <int Width> void MefDriver::readPoint()
{
    decodePoint<Width>(m_cursor, m_point);
    m_cursor += Width;
}

MefDriver::PointReader MefDriver::pointReader(int width) const
{
    static constexpr PointReader readers[8] = {nullptr,
                                               nullptr,
                                               &MefDriver::readPoint<2>,
                                               &MefDriver::readPoint<3>,
                                               &MefDriver::readPoint<4>,
                                               &MefDriver::readPoint<5>,
                                               &MefDriver::readPoint<6>,
                                               &MefDriver::readPoint<7>};
    return width >= 0 && width < 8 ? readers[width] : nullptr;
}

bool MefDriver::nextMember()
{
    while (m_left == 0) {
        if (m_member + 1 >= m_info.count())
            return false;
        ++m_member;
        m_left = m_info.m_members[static_cast<std::size_t>(m_member)].m_count;
    }
    return true;
}

std::size_t MefDriver::recordBytes(const PlotInfoMember& member) const
{
    if (!member.variable())
        return static_cast<std::size_t>(member.m_recordSize);
    const unsigned points = u16At(m_cursor + 1);
    return 3 + std::size_t(member.m_a) + std::size_t(points - 1) * std::size_t(member.m_b);
}

bool MefDriver::nextRecord(DataMeaning kind, MefRecord& record)
{
    if (!m_plotData || !nextMember())
        return false;
    const PlotInfoMember& member = m_info.m_members[static_cast<std::size_t>(m_member)];
    // A member of the other shape than the file's kind cannot be read as that kind.
    if (member.icon() != (kind == dmIcon) || (kind != dmIcon && kind != dmLine && kind != dmArea))
        return false;
    const TmPoint<int> origin(m_info.m_header.m_originX, m_info.m_header.m_originY);
    const int shift = m_info.m_header.m_shift;
    record.m_index = m_index;
    const std::uint8_t lead = *m_cursor++;
    unsigned points = 1;
    if (kind == dmIcon) {
        record.m_model = lead;
        record.m_flags = 8;
    } else {
        record.m_model = lead & 31;
        record.m_flags = static_cast<std::uint8_t>((lead >> 5) << 1);
        if (member.variable()) {
            points = u16At(m_cursor);
            m_cursor += 2;
        } else {
            points = static_cast<unsigned>(member.m_c) + 1;
        }
    }
    record.m_points.resize(points);
    TmPoint<int>* out = record.m_points.data();
    (this->*pointReader(member.m_a))();
    out[0] = origin + (m_point << shift);
    const std::size_t steps = points - 1;
    if (steps > 0)
        m_cursor = kStepReaders[member.m_b](m_cursor, steps, shift, out[0], out + 1, m_point);
    if (kind == dmArea && record.m_points.back() != record.m_points.front())
        record.m_points.push_back(record.m_points.front());
    --m_left;
    ++m_index;
    return true;
}

bool MefDriver::skipRecord()
{
    if (!m_plotData || !nextMember())
        return false;
    m_cursor += recordBytes(m_info.m_members[static_cast<std::size_t>(m_member)]);
    --m_left;
    ++m_index;
    return true;
}

bool MefDriver::seekRecord(int e)
{
    rewind();
    if (!m_plotData || e < 0)
        return false;
    while (m_index < e) {
        if (!nextMember())
            return false;
        const PlotInfoMember& member = m_info.m_members[static_cast<std::size_t>(m_member)];
        if (!member.variable() && m_left <= e - m_index) {
            // A member of fixed records is passed over whole.
            m_cursor += std::size_t(m_left) * std::size_t(member.m_recordSize);
            m_index += m_left;
            m_left = 0;
            continue;
        }
        skipRecord();
    }
    return nextMember();
}

MefPool::MefPool() : m_default(*this, 0, 0) {}

MefPool::~MefPool() = default;

void MefPool::close()
{
    m_file.reset();
    m_path.clear();
}

bool MefPool::read(std::uint8_t* buffer, std::uint32_t offset, std::uint32_t size, const filedriver::FilePath& path)
{
    if (!m_file || !(m_path == path)) {
        close();
        try {
            m_file = std::make_unique<filedriver::FileDriver>(path, filedriver::fmRead);
            ++m_openCount;
        } catch (const velm::exception& ex) {
            VELM_REPORT_CAUGHT("velm::exception& ex", ex);
            g_log.error(false, L"MefPool: can't open sheet file '%ls'", path.c_str());
            close();
            return false;
        }
        m_path = path;
    }
    bool done = m_file->seek(static_cast<int>(offset), filedriver::fsBegin) == static_cast<int>(offset) &&
                m_file->read(buffer, size) == size;
    if (!done)
        g_log.error(false, L"MefPool: can't read %u bytes at %u of sheet file '%ls'", size, offset, path.c_str());
    if (!m_keepOpen)
        close();
    return done;
}

std::uint8_t* MefPool::buffer(std::size_t size)
{
    if (m_capacity < size || !m_buffer) {
        const std::size_t capacity = (size + kPage - 1) / kPage * kPage;
        m_buffer = std::make_unique<std::uint8_t[]>(capacity > 0 ? capacity : kPage);
        m_capacity = capacity > 0 ? capacity : kPage;
    }
    return m_buffer.get();
}

void MefPool::setKeepOpen(bool keepOpen)
{
    m_keepOpen = keepOpen;
    if (!keepOpen)
        close();
}

MefDriver& MefPool::driver(int category)
{
    const auto found = m_drivers.find(static_cast<std::uint16_t>(category));
    return found != m_drivers.end() ? *found->second : m_default;
}

MefDriver& MefPool::addDriver(int category, int slotCount, int slotSize)
{
    auto& slot = m_drivers[static_cast<std::uint16_t>(category)];
    slot = std::make_unique<MefDriver>(*this, slotCount, slotSize);
    return *slot;
}

void MefPool::suspend()
{
    for (auto& [category, driver] : m_drivers)
        driver->release();
    m_default.release();
    m_buffer.reset();
    m_capacity = 0;
}

std::size_t MefPool::weight() const
{
    std::size_t bytes = sizeof *this + m_capacity + m_default.weight();
    for (const auto& [category, driver] : m_drivers)
        bytes += driver->weight();
    return bytes;
}

} // namespace magma

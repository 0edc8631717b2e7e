// The dirty rectangles of a layer: adding clipped rectangles and merging them in one pass.
#include "render/DirtyRectList.h"

#include "shell/EngineServices.h"

namespace {

// A grown by distance on every side overlaps b; 64-bit so that no distance overflows.
bool withinDistance(const RECT& a, const RECT& b, int32_t distance)
{
    if (distance < 1)
        return rectsOverlap(a, b);
    return int64_t(a.left) - distance < b.right && int64_t(a.right) + distance > b.left
        && int64_t(a.top) - distance < b.bottom && int64_t(a.bottom) + distance > b.top;
}

// Appends to out the parts of r outside cut (up to four bands).
void appendOutside(const RECT& r, const RECT& cut, std::vector<RECT>& out)
{
    if (!rectsOverlap(r, cut)) {
        out.push_back(r);
        return;
    }
    if (cut.top > r.top)
        out.push_back(RECT { r.left, r.top, r.right, cut.top });
    if (cut.bottom < r.bottom)
        out.push_back(RECT { r.left, cut.bottom, r.right, r.bottom });
    const int32_t top = std::max(r.top, cut.top), bottom = std::min(r.bottom, cut.bottom);
    if (cut.left > r.left)
        out.push_back(RECT { r.left, top, cut.left, bottom });
    if (cut.right < r.right)
        out.push_back(RECT { cut.right, top, r.right, bottom });
}

}

void CDirtyRectList::addRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (left == right || top == bottom || !getRenderPathFlag())
        return;
    const RECT cut = intersectRect(RECT { left, top, right, bottom }, clip);
    if (!isEmptyRect(cut))
        rects.pushBack(cut);
}

void CDirtyRectList::coalesce(int32_t distance)
{
    for (auto a = rects.begin(); a != rects.end(); ++a) {
        auto b = a;
        ++b;
        while (b != rects.end()) {
            if (!withinDistance(*a, *b, distance) || !rectsOverlap(*b, clip)) {
                ++b;
                continue;
            }
            unionRect(*a, intersectRect(*b, clip));
            b = rects.eraseNode(b);
        }
    }
}

const std::vector<RECT>& CDirtyRectList::piecesUnder(const RECT& area) const
{
    m_pieces.clear();
    if (isEmptyRect(area))
        return m_pieces;
    for (const RECT& r : rects) {
        const RECT cut = intersectRect(area, r);
        if (isEmptyRect(cut))
            continue;
        if (cut == area) {
            m_pieces.assign(1, area);
            return m_pieces;
        }
        // The new part of cut: what no earlier piece covers.
        const size_t earlier = m_pieces.size();
        m_pieces.push_back(cut);
        for (size_t i = 0; i < earlier; ++i) {
            m_fragments.clear();
            for (size_t j = earlier; j < m_pieces.size(); ++j)
                appendOutside(m_pieces[j], m_pieces[i], m_fragments);
            m_pieces.resize(earlier);
            m_pieces.insert(m_pieces.end(), m_fragments.begin(), m_fragments.end());
            if (m_fragments.empty())
                break;
        }
    }
    return m_pieces;
}

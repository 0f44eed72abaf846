/*
 * Draws a scrolling voltage trace with off-screen bitmaps. StartTrace and AddSample build the new
 * trace in the work layer, save it to the trace layer without the grid, then combine it with a
 * freshly drawn grid for the screen. Keeping the grid out of the saved trace matters because that
 * layer is shifted on each sample, and grid lines must stay put. Refresh redraws from the saved
 * trace, and m_lastY carries the end of one segment to the next.
 */
#include "app/ad/wave_graph.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kTrace = RGB(0, 255, 0);
constexpr COLORREF kGrid = RGB(80, 240, 80);
constexpr double kFullScale = 2.5;
constexpr double kPerVolt = 0.4;  // 1 / kFullScale
constexpr double kGridVolts[] = {0.0, 0.5, 1.0, 1.5, 2.0, 2.5};

// NaN fails both comparisons and so counts as not plotted.
bool Plotted(double volts) { return volts >= 0.0 && volts <= kFullScale; }

}  // namespace

CWaveGraph::CWaveGraph(CWnd* area, int left, int top, int right, int bottom)
    : m_rect(left, top, right, bottom) {
  CDC* screen = area->GetDC();
  screen->FillSolidRect(&m_rect, kBlack);
  for (Layer* layer : {&m_trace, &m_work, &m_composite}) {
    layer->dc.CreateCompatibleDC(screen);
    // Made from the screen context: a new memory context holds a monochrome bitmap, and one made
    // from it would lose the colours.
    layer->bitmap.CreateCompatibleBitmap(screen, Width(), Height());
    layer->previous = layer->dc.SelectObject(&layer->bitmap);
  }
  area->ReleaseDC(screen);
}

CWaveGraph::~CWaveGraph() {
  // Each bitmap leaves its context before either goes.
  for (Layer* layer : {&m_trace, &m_work, &m_composite}) {
    if (layer->previous) layer->dc.SelectObject(layer->previous);
    layer->dc.DeleteDC();
    layer->bitmap.DeleteObject();
  }
}

int CWaveGraph::Row(double volts) const {
  // Adding 0.5 rounds to the nearest row: with a height of 150 and top 0, 1.0 V scales to 60.5, is
  // cut to 60 and lands on row 90.
  const double scaled = volts * kPerVolt * static_cast<double>(Height()) + 0.5;
  // A value this far out (or none at all, NaN) lies on no row a segment could start from.
  constexpr double kFar = 1e9;
  // Converting a double beyond the range of int is undefined, so such values stop here; the
  // negated test lets NaN in as well.
  if (!(scaled > -kFar && scaled < kFar)) return m_rect.top - 1;
  return m_rect.bottom - static_cast<int>(scaled);
}

// With a height of 150, 0 V gives row 150, one below the last pixel row, and is drawn on 149.
int CWaveGraph::PlotRow(double volts) const {
  const int y = Row(volts);
  return y == m_rect.bottom ? m_rect.bottom - 1 : y;
}

void CWaveGraph::ClearWork() { m_work.dc.FillSolidRect(0, 0, Width(), Height(), kBlack); }

void CWaveGraph::StartTrace(CWnd* area, double volts) {
  CDC* screen = area->GetDC();
  const int w = Width();
  const int h = Height();
  ClearWork();
  if (Plotted(volts)) {
    const int y = PlotRow(volts);
    m_work.dc.SetPixel(w - 1, y, kTrace);
    m_lastY = y;
  }
  m_trace.dc.BitBlt(0, 0, w, h, &m_work.dc, 0, 0, SRCCOPY);
  screen->BitBlt(m_rect.left, m_rect.top, w, h, &m_work.dc, 0, 0, SRCCOPY);
  ClearWork();
  DrawGrid(&m_work.dc);
  // SRCPAINT ORs the colours, so the black of the grid layer leaves the trace visible; a crossing
  // becomes (80, 255, 80).
  screen->BitBlt(m_rect.left, m_rect.top, w, h, &m_work.dc, 0, 0, SRCPAINT);
  area->ReleaseDC(screen);
}

void CWaveGraph::AddSample(CWnd* area, double volts) {
  CDC* screen = area->GetDC();
  const int w = Width();
  const int h = Height();
  ClearWork();
  // Columns 2 to w - 1 of the trace become 1 to w - 2; columns 0 and w - 1 stay black.
  m_work.dc.BitBlt(1, 0, w - 2, h, &m_trace.dc, 2, 0, SRCCOPY);
  const int y = PlotRow(volts);
  if (Plotted(volts) && m_lastY >= 0 && m_lastY <= h) {
    CPen trace(PS_SOLID, 1, kTrace);
    CPen* previous = m_work.dc.SelectObject(&trace);
    m_work.dc.MoveTo(w - 2, m_lastY);
    m_work.dc.LineTo(w - 1, y);  // the new value's own pixel comes with the next segment
    m_work.dc.SelectObject(previous);
  }
  // Stored even when nothing was drawn: 3 V gives a negative row, so the next sample finds no
  // valid start and the trace shows a gap.
  m_lastY = y;
  m_trace.dc.BitBlt(0, 0, w, h, &m_work.dc, 0, 0, SRCCOPY);
  m_composite.dc.BitBlt(0, 0, w, h, &m_work.dc, 0, 0, SRCCOPY);
  ClearWork();
  DrawGrid(&m_work.dc);
  m_composite.dc.BitBlt(0, 0, w, h, &m_work.dc, 0, 0, SRCPAINT);
  screen->BitBlt(m_rect.left, m_rect.top, w, h, &m_composite.dc, 0, 0, SRCCOPY);
  area->ReleaseDC(screen);
}

void CWaveGraph::Refresh(CWnd* area) {
  CDC* screen = area->GetDC();
  if (m_fresh == 1) {
    StartTrace(area, 0.0);
    m_fresh = 0;
  } else {
    // Straight onto the screen: the dashes' black gaps cover the trace where they cross it.
    screen->BitBlt(m_rect.left, m_rect.top, Width(), Height(), &m_trace.dc, 0, 0, SRCCOPY);
    DrawGrid(screen);
  }
  area->ReleaseDC(screen);
}

void CWaveGraph::DrawGrid(CDC* dc) {
  CPen grid(PS_DASH, 0, kGrid);
  CPen* previous = dc->SelectObject(&grid);
  // In the default opaque mode the gaps between dashes are filled with this colour; black adds
  // nothing when the grid is ORed over the trace.
  dc->SetBkColor(kBlack);
  for (double volts : kGridVolts) {
    const int y = Row(volts);
    dc->MoveTo(m_rect.left, y);
    dc->LineTo(m_rect.right, y);
  }
  dc->SelectObject(previous);
}

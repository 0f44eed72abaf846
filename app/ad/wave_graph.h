// CWaveGraph: the A/D page's strip chart. Every new value scrolls the trace one pixel column to
// the left and draws a one-pixel green segment from the previous value to the new one at the
// right edge, over dashed grid lines at every 0.5 V from 0 to 2.5 V.
//
// Three off-screen layers of the area's size: the trace alone (the only memory of earlier
// values), a work layer (the shifted trace, then the grid) and the composite that one copy puts
// on the screen. Every call takes the area's window, and gets and releases its screen context
// itself.
#pragma once

#include "platform/framework/framework.h"

class CWaveGraph {
 public:
  // The rectangle is the area's client rectangle; the area is filled black at once.
  CWaveGraph(CWnd* area, int left, int top, int right, int bottom);
  ~CWaveGraph();
  CWaveGraph(const CWaveGraph&) = delete;
  CWaveGraph& operator=(const CWaveGraph&) = delete;

  // A new trace of one value at the right edge.
  void StartTrace(CWnd* area, double volts);
  // Scrolls the trace left by one column and joins the last value to `volts`.
  void AddSample(CWnd* area, double volts);
  // Puts the trace and the grid back on the screen. The first call after construction starts
  // a trace at 0 V instead.
  void Refresh(CWnd* area);
  // The grid lines, dashed in (80, 240, 80) with black gaps.
  void DrawGrid(CDC* dc);

 private:
  struct Layer {
    CDC dc;
    CBitmap bitmap;
    CBitmap* previous = nullptr;  // what the context held before the bitmap
  };

  int Width() const { return m_rect.Width(); }
  int Height() const { return m_rect.Height(); }
  // The row of `volts` as the grid draws it: row 0 is 2.5 V, row h is 0 V.
  int Row(double volts) const;
  // The row a plotted value lands on: 0 V moves up onto the last row.
  int PlotRow(double volts) const;
  void ClearWork();

  CRect m_rect;
  Layer m_trace;      // the waveform alone
  Layer m_work;       // the shifted trace, then the grid
  Layer m_composite;  // trace and grid, as the screen gets them
  int m_lastY = 0;    // row of the newest value
  int m_fresh = 1;    // 1 until the first Refresh
};

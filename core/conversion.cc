// The ordinary conversion run: every data file of the file list becomes a
// page beside it, from the last entry to the first.
#include "core/control_ids.h"
#include "core/kartownik_core.h"
#include "core/page_builder.h"
#include "core/texts.h"

namespace kartownik {

void KartownikCore::ConvertList() {
  m_report = RunReport{};
  LoadTickedMacros();
  const int n = m_window.EntryCount();

  TextStream template_stream;
  if (!template_stream.Open(m_strTemplatePath)) {
    m_window.MessageBox(texts::kCannotOpenTemplate + m_strTemplatePath + texts::kEndStop,
                        texts::kCaptionWarning);
    m_report.stopped = true;
    return;
  }
  const TemplateProgram program(template_stream.Text());

  const std::string saved_title = m_window.Title();
  m_window.SetTitle(texts::kTitleConverting);
  m_window.SetProgressRange(IDC_LIST_PROGRESS, 1);
  m_window.SetProgressRange(IDC_FILE_PROGRESS, n);

  PageBuilder builder(program, m_macros, m_nMaxPageSize);
  for (int i = n - 1; i >= 0; --i) {
    m_window.SetProgressPos(IDC_FILE_PROGRESS, n - 1 - i);
    const std::string entry = m_window.EntryText(i);
    const std::string output = MakeOutputName(entry);
    const PageStatus status = BuildPage(builder, entry, output);
    if (status == PageStatus::kCannotOpen || status == PageStatus::kCannotWrite) {
      // The run stops here: this entry and those before it stay in the list,
      // and the page on disk is as it was.
      const char* opening =
          status == PageStatus::kCannotOpen ? texts::kCannotOpenHtml : texts::kCannotWriteHtml;
      m_window.MessageBox(opening + output + texts::kEndStop, texts::kCaptionWarning);
      m_window.SetTitle(saved_title);
      m_report.stopped = true;
      return;
    }
    if (status == PageStatus::kNoData) {
      m_window.MessageBox(texts::kCannotOpenData + entry + texts::kEndSkip, texts::kCaptionWarning);
      ++m_report.skipped;
    } else {
      ++m_report.pages_written;
    }
    if (m_bClearAfter != 0) m_window.RemoveEntry(i);
  }

  m_window.SetProgressPos(IDC_LIST_PROGRESS, 1);
  m_window.SetProgressPos(IDC_FILE_PROGRESS, n);
  m_window.SetTitle(saved_title);
}

}  // namespace kartownik

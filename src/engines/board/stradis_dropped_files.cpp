#include "engines/board/stradis_dropped_files.h"

#include <mutex>

namespace
{
struct DroppedFiles
{
    std::mutex mutex;
    std::vector<StradisDroppedFile> files;
};

DroppedFiles& List()
{
    // Left alive to the end of the process: the dropped-jobs thread may hand
    // a file back while the program ends.
    static DroppedFiles* s_pList = new DroppedFiles;
    return *s_pList;
}
} // namespace

void HandBackDroppedFile(StradisDroppedFile file)
{
    DroppedFiles& list = List();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.files.push_back(std::move(file));
}

std::vector<StradisDroppedFile> TakeDroppedFiles()
{
    DroppedFiles& list = List();
    std::lock_guard<std::mutex> lock(list.mutex);
    std::vector<StradisDroppedFile> taken;
    taken.swap(list.files);
    return taken;
}

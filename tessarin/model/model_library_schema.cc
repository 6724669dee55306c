/*
 * Forwards the model's table creation and its mapping between list types and class bits to the
 * shared schema functions.
 */
#include "tessarin/model/library_schema.h"
#include "tessarin/model/model_library.h"

void CModelLibrary::CreateTable(CppSQLite3DB* db) { tessarin::CreateLibraryTables(db); }

int CModelLibrary::LibTypeToClass(int list_type) { return tessarin::ClassBitOfListType(list_type); }

int CModelLibrary::LibClassToType(int library_class) {
  return tessarin::ListTypeOfClass(library_class);
}

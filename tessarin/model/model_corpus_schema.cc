/*
 * Hands the creation of an entry database's tables to CreateCorpusTables.
 */
#include "tessarin/model/corpus_schema.h"
#include "tessarin/model/model_corpus.h"

void CModelCorpus::CreateTable(CppSQLite3DB* db) { tessarin::CreateCorpusTables(db); }

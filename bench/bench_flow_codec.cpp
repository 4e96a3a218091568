// .flow import and encode of the near-limit file, against bare DOM parses
// (RapidJSON, Boost.JSON, simdjson when installed) and Boost.JSON's
// serializer over the same bytes, in the same process.

#include "BenchSupport.h"

#include "core/FlowDocument.h"

#include <QCoreApplication>

#include <boost/json.hpp>
#include <rapidjson/document.h>

#if !defined(QS_BENCH_NO_SIMDJSON) && __has_include(<simdjson.h>)
#include <simdjson.h>
#define QS_BENCH_SIMDJSON 1
#endif

#include <cstdio>

using namespace qs;
using namespace qs::bench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 9;

    const SavedFlow flow = nearLimitFlow();
    const QByteArray file = FlowDocument::fromSavedFlow(flow).fileBytes();
    const qint64 size = file.size();
    std::printf("near-limit .flow: %lld bytes (limit %lld), %lld rows\n", size, FlowDocument::kMaxFileBytes,
                qint64(flow.flowData.size()));
    if (!FlowDocument::importFlow(file))
        qFatal("the generated file does not import");

    std::vector<Case> parse = {
        {QStringLiteral("FlowDocument::importFlow"),
         [&] {
             auto r = FlowDocument::importFlow(file);
             keep(&r);
         }},
        {QStringLiteral("RapidJSON Document::Parse"),
         [&] {
             rapidjson::Document d;
             d.Parse(file.constData(), std::size_t(size));
             if (d.HasParseError())
                 qFatal("rapidjson refused the file");
             keep(&d);
         }},
        {QStringLiteral("boost::json::parse"),
         [&] {
             auto v = boost::json::parse(boost::json::string_view(file.constData(), std::size_t(size)));
             keep(&v);
         }},
    };
#ifdef QS_BENCH_SIMDJSON
    simdjson::dom::parser simd;
    const simdjson::padded_string padded(file.constData(), std::size_t(size));
    parse.push_back({QStringLiteral("simdjson dom::parser::parse"), [&] {
                         auto doc = simd.parse(padded);
                         keep(&doc);
                     }});
#endif
    const auto p = interleavedMedians(parse, rounds);
    std::printf("import (median of %d interleaved rounds)\n", rounds);
    for (std::size_t i = 0; i < parse.size(); ++i)
        printRate(parse[i].name, size, p[i]);
    printRatio(QStringLiteral("importFlow MB/s vs RapidJSON MB/s"), p[1], p[0], QStringLiteral(">= 0.7"));

    const boost::json::value tree = boost::json::parse(boost::json::string_view(file.constData(), std::size_t(size)));
    std::vector<Case> encode = {
        {QStringLiteral("fromSavedFlow(...).fileBytes()"),
         [&] {
             const QByteArray bytes = FlowDocument::fromSavedFlow(flow).fileBytes();
             keep(bytes.constData());
         }},
        {QStringLiteral("boost::json::serialize (compact, tree built)"),
         [&] {
             const std::string bytes = boost::json::serialize(tree);
             keep(bytes.data());
         }},
    };
    const auto e = interleavedMedians(encode, rounds);
    std::printf("encode\n");
    for (std::size_t i = 0; i < encode.size(); ++i)
        printRate(encode[i].name, size, e[i]);
    printRatio(QStringLiteral("encode time vs Boost.JSON serialize"), e[0], e[1], QStringLiteral("encode >= 400 MB/s"));
    return 0;
}

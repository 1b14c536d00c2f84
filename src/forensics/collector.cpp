#include "forensics/collector.h"

#include <utility>

namespace corvantix::forensics {

namespace {

class CollectorOf final : public ArtifactCollector {
 public:
  CollectorOf(std::string_view id, ArtifactCategory category, bool requires_admin,
              CollectFunction collect)
      : id_(id),
        category_(category),
        requires_admin_(requires_admin),
        collect_(std::move(collect)) {}

  std::string_view id() const override { return id_; }
  ArtifactCategory category() const override { return category_; }
  bool requires_admin() const override { return requires_admin_; }
  ForensicResult<ReadStats> collect(const CollectContext& context,
                                    RecordSink& sink) const override {
    return collect_(context, sink);
  }

 private:
  std::string_view id_;
  ArtifactCategory category_;
  bool requires_admin_;
  CollectFunction collect_;
};

}  // namespace

std::shared_ptr<const ArtifactCollector> make_collector(std::string_view id,
                                                        ArtifactCategory category,
                                                        bool requires_admin,
                                                        CollectFunction collect) {
  return std::make_shared<const CollectorOf>(id, category, requires_admin, std::move(collect));
}

}  // namespace corvantix::forensics

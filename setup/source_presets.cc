#include "setup/source_presets.h"

namespace {

// Only what each service's own documentation states.
std::vector<SourcePreset> MakePresets() {
  SourcePreset serpApi;
  serpApi.label = "SerpApi (Google's estimate; SerpApi's terms and prices apply)";
  serpApi.json.address =
      "https://serpapi.com/search.json?engine=google&q={query}&api_key={key}";
  serpApi.json.countPointer = "/search_information/total_results";
  // A search Google found nothing for comes as an error beside an empty state.
  serpApi.json.noResults.words = {"hasn't returned any results"};
  serpApi.json.noResults.pointer = "/search_information/organic_results_state";
  serpApi.json.noResults.value = "Fully empty";
  // The account's own question is free of charge.
  serpApi.json.account = "https://serpapi.com/account.json?api_key={key}";
  serpApi.json.leftPointer = "/total_searches_left";
  serpApi.json.ratePointer = "/account_rate_limit_per_hour";

  SourcePreset searchApi;
  searchApi.label = "SearchApi (Google's estimate; SearchApi's terms and prices apply)";
  searchApi.json.address =
      "https://www.searchapi.io/api/v1/search?engine=google&q={query}&api_key={key}";
  searchApi.json.countPointer = "/search_information/total_results";

  SourcePreset dataForSeo;
  dataForSeo.label =
      "DataForSEO live (Google's estimate; DataForSEO's terms and prices apply)";
  dataForSeo.json.address =
      "https://api.dataforseo.com/v3/serp/google/organic/live/regular";
  dataForSeo.json.method = HttpMethod::kPost;
  dataForSeo.json.contentType = kJsonContent;
  dataForSeo.json.body =
      R"([{"keyword":{query},"location_code":2840,"language_code":"en","depth":10}])";
  // The keyword field decodes %XX and turns '+' into a blank.
  dataForSeo.json.servicePercentDecodes = true;
  dataForSeo.json.signIn = SignIn::kBasic;  // the login and the API password
  dataForSeo.json.countPointer = "/tasks/0/result/0/se_results_count";
  dataForSeo.json.messagePointers = {"/tasks/0/status_message", "/status_message"};
  // A phrase found nowhere comes as a task with status 40102 ("No Search
  // Results."): billed like any answer, and the answer a count of 0 is.
  dataForSeo.json.noResults.pointer = "/tasks/0/status_code";
  dataForSeo.json.noResults.value = "40102";
  // The account's balance, in US dollars, signed in as the searches are.
  dataForSeo.json.account = "https://api.dataforseo.com/v3/appendix/user_data";
  dataForSeo.json.balancePointer = "/tasks/0/result/0/money/balance";
  // The live mode's published price for a page of 10 results.
  dataForSeo.json.price = Price{20000, "USD"};
  dataForSeo.pace = 2000;

  // The same question through DataForSEO's standard queue: posted in
  // batches, ready in about five minutes (45 at most, as it aims), at under a
  // third of the live price. Fetching a finished task is free.
  SourcePreset dataForSeoQueue;
  dataForSeoQueue.label =
      "DataForSEO standard queue (Google's estimate, in minutes; DataForSEO's terms and "
      "prices apply)";
  dataForSeoQueue.json = dataForSeo.json;
  const std::string serp = "https://api.dataforseo.com/v3/serp/google/organic/";
  dataForSeoQueue.json.address = serp + "task_post";
  QueueSettings& queue = dataForSeoQueue.json.queue.emplace();
  queue.post = serp + "task_post";
  queue.postTask =
      R"({"keyword":{query},"location_code":2840,"language_code":"en","depth":10,)"
      R"("tag":{tag}})";
  queue.postMost = 100;  // tasks a post, as documented
  queue.ready = serp + "tasks_ready";
  queue.get = serp + "task_get/regular/{id}";
  queue.readyPace = 20;  // ready lists a minute, as documented
  dataForSeoQueue.json.price = Price{6000, "USD"};
  dataForSeoQueue.pace = 2000;

  SourcePreset mojeek;
  mojeek.label = "Mojeek API (Mojeek's own index; Mojeek's terms and prices apply)";
  mojeek.json.address = "https://api.mojeek.com/search?api_key={key}&q={query}&fmt=json";
  mojeek.json.countPointer = "/response/head/results";

  SourcePreset valueSerp;
  valueSerp.label = "ValueSERP (Google's estimate; ValueSERP's terms and prices apply)";
  valueSerp.json.address = "https://api.valueserp.com/search?api_key={key}&q={query}";
  valueSerp.json.countPointer = "/search_information/total_results";
  // A search Google found nothing for says so beside the count it gives.
  valueSerp.json.noResults.pointer =
      "/search_information/original_query_yields_zero_results";
  valueSerp.json.noResults.value = "true";
  // A balance used up comes as HTTP 402, which every source reads as a
  // used-up quota.

  return {serpApi, searchApi, dataForSeo, dataForSeoQueue, mojeek, valueSerp};
}

// The form as it is sent: a POST without a content type sends JSON, and a
// GET sends none. How an answer says it found nothing is no part of the
// request: a file written before the preset had its signs is still the
// preset, and gains them when saved.
JsonSourceSettings Form(JsonSourceSettings json) {
  json.login.clear();
  json.noResults = {};
  // The price is the user's to change: a preset stays the preset.
  json.price.reset();
  if (json.method == HttpMethod::kPost)
    json.contentType = ContentType(json);
  else
    json.contentType.clear();
  return json;
}

}  // namespace

const std::vector<SourcePreset>& ServicePresets() {
  static const std::vector<SourcePreset> presets = MakePresets();
  return presets;
}

std::optional<std::size_t> PresetOf(const JsonSourceSettings& json) {
  const JsonSourceSettings form = Form(json);
  const std::vector<SourcePreset>& presets = ServicePresets();
  // Signs of the user's own are theirs: the preset would save its own.
  const bool ownSigns = json.noResults != NoResultsSigns{};
  // A file written before the preset asked its account is still the
  // preset, and gains the account when saved.
  const auto withoutAccount = [](JsonSourceSettings preset) {
    preset.account.clear();
    preset.leftPointer.clear();
    preset.ratePointer.clear();
    preset.balancePointer.clear();
    return preset;
  };
  for (std::size_t i = 0; i < presets.size(); ++i)
    if ((Form(presets[i].json) == form ||
         (json.account.empty() && Form(withoutAccount(presets[i].json)) == form)) &&
        (!ownSigns || json.noResults == presets[i].json.noResults))
      return i;
  return std::nullopt;
}

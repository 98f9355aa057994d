// Events bound to callables beside events bound to published methods: calls, identity,
// lifetime, and what a stored description keeps of each.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/component/Methods.h>
#include <tovaro/component/Properties.h>

namespace tovaro {
namespace {

using TTickEvent = TEvent<TObject*, int, std::string&>;

// OnTick hands out a const reference and OnStop a copy, and the published table takes both kinds
// of getter. Nothing in this class fires OnStop.
class TEventTicker : public TComponent {
    TOVARO_CLASS(TEventTicker)
public:
    explicit TEventTicker(TComponent* owner) : TComponent(owner) {}
    const TTickEvent& OnTick() const { return mOnTick; }
    void SetOnTick(const TTickEvent& handler) { mOnTick = handler; }
    TNotifyEvent OnStop() const { return mOnStop; }
    void SetOnStop(const TNotifyEvent& handler) { mOnStop = handler; }
    // Passes the component itself as sender and returns what the handler left in the string, so a
    // test reads the handler's effect from the result. Each test sets a handler before it calls
    // this.
    std::string Tick(int n) {
        std::string log;
        mOnTick(this, n, log);
        return log;
    }

private:
    TTickEvent mOnTick;
    TNotifyEvent mOnStop;
};

TOVARO_REGISTER_COMPONENT(TEventTicker, TComponent)

TOVARO_PUBLISHED(TEventTicker) {
    props.Event("OnTick", &TEventTicker::OnTick, &TEventTicker::SetOnTick);
    props.Event("OnStop", &TEventTicker::OnStop, &TEventTicker::SetOnStop);
}

class TEventTickerForm : public TComponent {
    TOVARO_CLASS(TEventTickerForm)
public:
    explicit TEventTickerForm(TComponent* owner) : TComponent(owner) {}
    void TickerTick(TObject*, int n, std::string& log) { log += "method " + std::to_string(n); }
};

TOVARO_REGISTER_COMPONENT(TEventTickerForm, TComponent)

TOVARO_PUBLISHED_METHODS(TEventTickerForm) { TOVARO_PUBLISH_METHOD(TEventTickerForm, TickerTick); }

TEST(EventHandlers, ACallableGetsTheArgumentsAndMayKeepState) {
    TEventTicker ticker(nullptr);
    int calls = 0;
    TObject* sender = nullptr;
    ticker.SetOnTick([&](TObject* s, int n, std::string& log) {
        ++calls;
        sender = s;
        log = "lambda " + std::to_string(n);
    });
    EXPECT_EQ(ticker.Tick(3), "lambda 3");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sender, &ticker);

    // A mutable function object keeps its own state between calls, and a plain function works.
    ticker.SetOnTick([count = 0](TObject*, int, std::string& log) mutable { log = std::to_string(++count); });
    // This first result is dropped: the call only moves the count from 0 to 1. The next must give
    // "2"; an event that ran a fresh copy of the callable each time would give "1" again.
    ticker.Tick(0);
    EXPECT_EQ(ticker.Tick(0), "2");
    static void (*const plain)(TObject*, int, std::string&) = [](TObject*, int n, std::string& log) {
        log = "plain " + std::to_string(n);
    };
    ticker.SetOnTick(plain);
    EXPECT_EQ(ticker.Tick(9), "plain 9");
}

TEST(EventHandlers, CopiesOfOneCallableAreEqualAndTwoCallablesAreNot) {
    auto body = [](TObject*) {};
    const TNotifyEvent a = body;
    const TNotifyEvent copy = a;
    // Made from the same lambda object as a, yet unequal: identity begins at the conversion to an
    // event, and copying the event carries it on.
    const TNotifyEvent b = body;
    EXPECT_TRUE(a == copy);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a.HoldsCallable());
    TEventTickerForm form(nullptr);
    const TTickEvent method = TTickEvent::Bind<&TEventTickerForm::TickerTick>(&form);
    EXPECT_FALSE(method.HoldsCallable());
    // A method binding is compared by what it points to, so two made separately from the same form
    // and method are equal.
    EXPECT_TRUE(method == TTickEvent::Bind<&TEventTickerForm::TickerTick>(&form));
}

// The callable is owned by the event: the component keeps it after the caller's copy is gone,
// also through the type-erased property table, and a handler may clear itself while it runs.
TEST(EventHandlers, TheEventOwnsItsCallable) {
    auto words = std::make_shared<std::string>("kept");
    TEventTicker source(nullptr), target(nullptr);
    {
        TTickEvent handler = [words](TObject*, int, std::string& log) { log = *words; };
        source.SetOnTick(handler);
    }
    const TPropertyInfo* onTick = FindPublishedProperty(source, "OnTick");
    ASSERT_NE(onTick, nullptr);
    onTick->Set(target, onTick->Get(source));
    source.SetOnTick(nullptr);
    // One count is the local pointer, the other the capture in the target's event. A count of 3
    // would mean that the cleared source or the handler gone out of scope still held on.
    EXPECT_EQ(words.use_count(), 2);
    EXPECT_EQ(target.Tick(0), "kept");

    // Clearing the event from inside drops its own hold on the running lambda, so the call itself
    // must keep the lambda alive: words is read after that point.
    target.SetOnTick([&target, words](TObject*, int, std::string& log) {
        target.SetOnTick(nullptr);
        log = *words + " after clearing";
    });
    EXPECT_EQ(target.Tick(0), "kept after clearing");
    EXPECT_FALSE(target.OnTick());
    // Back to the local pointer alone: the lambda was released once its call had ended.
    EXPECT_EQ(words.use_count(), 1);
}

TEST(EventHandlers, OnlyMethodBindingsAreWritten) {
    auto form = MakeComponent<TEventTickerForm>(nullptr);
    form->SetName("Form1");
    auto* ticker = new TEventTicker(form.get());
    ticker->SetName("Ticker1");
    // Bound to the form being written, where TickerTick is published, so the writer has a name to
    // put down for it.
    ticker->SetOnTick(TTickEvent::Bind<&TEventTickerForm::TickerTick>(form.get()));
    ticker->SetOnStop([](TObject*) {});
    const std::string text = WriteDescription(*form);
    EXPECT_NE(text.find("OnTick = TickerTick"), std::string::npos) << text;
    EXPECT_EQ(text.find("OnStop"), std::string::npos) << text;

    ticker->SetOnTick([](TObject*, int, std::string&) {});
    EXPECT_EQ(WriteDescription(*form).find("OnTick"), std::string::npos);
}

}  // namespace
}  // namespace tovaro

/*
 * Rewrites one SQL text in a single left-to-right pass. Translator copies blanks, quoted text,
 * comments and symbols into out, and rewrites words, parameter markers, [names] and #date#
 * literals as it reaches them. Alongside the copy it keeps a few pieces of state: whether the
 * first word was select (for top N), a LIKE state that decides where escape '' goes, and, on
 * PostgreSQL, a stack of open ORDER BY clauses keyed by parenthesis depth. Later additions are
 * inserted into out just before any trailing blanks, so the original spacing survives.
 * translateSql returns the text and the parameter names in marker order.
 */
#include "data/SqlDialect.h"

#include "data/Database.h"

namespace {

// Digits cannot start a word, so a number is copied one character at a time by the symbol branch;
// '$' may continue a word but not begin one.
bool isWordStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Words after which a LIKE pattern is complete, so "escape ''" may be added in front of them.
bool endsPredicate(const QString& word) {
    // Matched after lowering, so AND or Order count as well.
    static const QStringList words = {QStringLiteral("and"),   QStringLiteral("or"),
                                      QStringLiteral("order"), QStringLiteral("group"),
                                      QStringLiteral("having"), QStringLiteral("union"),
                                      QStringLiteral("limit"), QStringLiteral("then"),
                                      QStringLiteral("when"),  QStringLiteral("else"),
                                      QStringLiteral("end")};
    return words.contains(word.toLower());
}

// Holds a reference to the input, so it must not outlive sql. i is the read position shared by
// run(), word_() and tryDateLiteral(); each advances it past what it consumes.
struct Translator {
    Translator(const QString& sql, DbEngine e) : in(sql), engine(e) {}
    const QString& in;
    DbEngine engine;
    QString out;
    QStringList markers;
    int i = 0;

    // Top-level "select top N": N once found, appended as "limit N".
    QString limit;
    // Only the very first word of the text can open the select whose top N is translated; a top in
    // any later select is copied as written.
    bool seenFirstWord = false;
    bool afterSelect = false; // the previous word was the first "select" (or its "distinct")

    // LIKE handling on PostgreSQL: state after "like" has been emitted.
    enum class Like { None, WantOperand, AfterOperand } like = Like::None;

    bool pg() const { return engine == DbEngine::PostgreSQL; }

    // ORDER BY on PostgreSQL: nulls count as the largest value there and as the smallest on the
    // other engines, so each item gets NULLS FIRST (ascending) or NULLS LAST (descending) unless
    // it says itself. One entry per open clause; a subquery's clause ends with its parenthesis.
    struct OrderBy {
        // Parenthesis depth at which this ORDER BY appeared; tokens at deeper levels belong to
        // calls or subqueries inside an item.
        int depth;
        QString lastWord;     // the item's last token when it is a word at the clause's depth
        bool hasNulls = false;
        bool started = false; // the item has a token
    };
    QList<OrderBy> orderBys;
    int depth = 0;
    QString prevWord; // lower case; empty after any other token

    // True only when the innermost open clause is at the current depth, so the comma in a call
    // such as f(a, b) does not split an item.
    bool inOrderBy() const { return !orderBys.isEmpty() && orderBys.last().depth == depth; }

    // Closes the current item. Unless the item already names nulls, its nulls choice goes before
    // any trailing blanks and depends only on the last token: "id," becomes "id nulls first," and
    // "name desc ," becomes "name desc nulls last ,". An item with no tokens gets nothing.
    void finishOrderItem() {
        OrderBy& o = orderBys.last();
        if (o.started && !o.hasNulls) {
            int ws = out.size();
            while (ws > 0 && out[ws - 1].isSpace()) --ws;
            out.insert(ws, o.lastWord == QLatin1String("desc") ? QStringLiteral(" nulls last")
                                                               : QStringLiteral(" nulls first"));
        }
        o.lastWord.clear();
        o.hasNulls = false;
        o.started = false;
    }

    void endOrderBy() {
        finishOrderItem();
        orderBys.removeLast();
    }

    // Symbols record an empty last word, so only an item whose final token is desc gets nulls
    // last.
    void orderToken(const QString& lowerWord) {
        if (!inOrderBy()) return;
        OrderBy& o = orderBys.last();
        o.started = true;
        o.lastWord = lowerWord;
        if (lowerWord == QLatin1String("nulls")) o.hasNulls = true;
    }

    // Called before a word is emitted.
    void orderWord(const QString& lw) {
        // prevWord survives blanks and comments, so "ORDER\n BY" also opens a clause at the
        // current depth.
        if (lw == QLatin1String("by") && prevWord == QLatin1String("order")) {
            orderBys.append({depth, QString()});
        } else if (inOrderBy()) {
            static const QStringList clauseEnds = {
                QStringLiteral("limit"),  QStringLiteral("offset"),    QStringLiteral("union"),
                QStringLiteral("except"), QStringLiteral("intersect"), QStringLiteral("fetch"),
                QStringLiteral("for")};
            // These words end the clause instead of joining its last item, so the nulls choice
            // lands before limit, union and the like.
            if (clauseEnds.contains(lw)) endOrderBy();
            else orderToken(lw);
        }
        prevWord = lw;
    }

    // Called before any token that is not a word, blank or comment.
    void orderPunct(QChar c) {
        prevWord.clear();
        if (c == u',') {
            if (inOrderBy()) finishOrderItem();
        } else if (c == u')') {
            while (inOrderBy()) endOrderBy();
            if (depth > 0) --depth;
        } else if (c == u';') {
            while (inOrderBy()) endOrderBy();
        } else {
            // Any other symbol, including an opening parenthesis, is part of the current item.
            orderToken(QString());
            if (c == u'(') ++depth;
        }
    }

    // A string literal, parameter or date literal directly after like moves the state to
    // AfterOperand; after any other operand the LIKE state is dropped.
    void afterOperand() {
        if (like == Like::WantOperand) like = Like::AfterOperand;
        else like = Like::None;
    }

    // Before emitting a token that follows a LIKE operand: decide on the escape clause.
    void beforeToken(const QString& token, bool isWord) {
        // Only the token right after the operand is examined. An explicit escape is left alone,
        // and a predicate-ending word, ')', ';' or ',' gets escape '' inserted. Anything else,
        // such as a '|' of concatenation, leaves the pattern without one. Example: "like :p and"
        // becomes "ilike $1 escape '' and".
        if (like != Like::AfterOperand) return;
        like = Like::None;
        if (isWord && token.compare(QLatin1String("escape"), Qt::CaseInsensitive) == 0) return;
        const bool ends = (isWord && endsPredicate(token)) || token == QLatin1String(")") ||
                          token == QLatin1String(";") || token == QLatin1String(",");
        if (ends) insertEscape();
    }

    void insertEscape() {
        // PostgreSQL's LIKE treats a backslash as an escape by default; the other engines do not.
        int ws = out.size();
        while (ws > 0 && out[ws - 1].isSpace()) --ws;
        out.insert(ws, QStringLiteral(" escape ''"));
    }

    // Each branch consumes one token and leaves i just past it.
    void run() {
        const int n = in.size();
        while (i < n) {
            const QChar c = in[i];
            const bool comment = (c == u'-' && i + 1 < n && in[i + 1] == u'-') ||
                                 (c == u'/' && i + 1 < n && in[i + 1] == u'*');
            // Runs before dispatch, so the ORDER BY tracking sees every quote, bracket, marker,
            // '#' and symbol as punctuation. Words are tracked in word_(), while blanks and
            // comments are not tracked at all.
            if (pg() && !c.isSpace() && !isWordStart(c) && !comment) orderPunct(c);
            if (c.isSpace()) {
                out += c;
                ++i;
            } else if (c == u'\'') {
                beforeToken(QStringLiteral("'"), false);
                const int start = i++;
                while (i < n) {
                    if (in[i] == u'\'') {
                        // A doubled quote is an escaped quote inside the literal; an unterminated
                        // literal runs to the end of the text.
                        if (i + 1 < n && in[i + 1] == u'\'') i += 2;
                        else { ++i; break; }
                    } else ++i;
                }
                out += QStringView(in).mid(start, i - start);
                afterOperand();
                afterSelect = false;
            } else if (c == u'"') {
                // A quoted identifier is copied verbatim and never counts as a LIKE operand; with
                // no closing quote the rest of the text is taken.
                beforeToken(QStringLiteral("\""), false);
                const int start = i++;
                while (i < n && in[i] != u'"') ++i;
                if (i < n) ++i;
                out += QStringView(in).mid(start, i - start);
                like = Like::None;
                afterSelect = false;
            } else if (c == u'[') {
                beforeToken(QStringLiteral("["), false);
                // [Name] becomes "Name", lower-cased on PostgreSQL, where unquoted names fold to
                // lower case. With no closing bracket the rest of the text is copied unchanged and
                // the loop ends.
                const int close = in.indexOf(u']', i + 1);
                if (close < 0) { out += QStringView(in).mid(i); i = n; break; }
                QString name = in.mid(i + 1, close - i - 1);
                if (pg()) name = name.toLower();
                out += u'"' + name + u'"';
                i = close + 1;
                like = Like::None;
                afterSelect = false;
            } else if (c == u'#' && tryDateLiteral()) {
                afterOperand();
            } else if (c == u'-' && i + 1 < n && in[i + 1] == u'-') {
                // Copied up to, but not including, the newline, which then passes through the
                // blank branch.
                const int eol = in.indexOf(u'\n', i);
                const int end = eol < 0 ? n : eol;
                out += QStringView(in).mid(i, end - i);
                i = end;
            } else if (c == u'/' && i + 1 < n && in[i + 1] == u'*') {
                const int close = in.indexOf(QLatin1String("*/"), i + 2);
                const int end = close < 0 ? n : close + 2;
                out += QStringView(in).mid(i, end - i);
                i = end;
            } else if (c == u':' && i + 1 < n && isWordStart(in[i + 1]) &&
                       (i == 0 || in[i - 1] != u':')) {
                // Example: ":id or :id" gives "$1 or $2" on PostgreSQL and "? or ?" elsewhere,
                // with markers [id, id]. A colon after another colon is part of a '::' cast and is
                // skipped.
                beforeToken(QStringLiteral("?"), false);
                int j = i + 1;
                while (j < n && isWordChar(in[j])) ++j;
                markers << in.mid(i + 1, j - i - 1);
                out += pg() ? QStringLiteral("$%1").arg(markers.size()) : QStringLiteral("?");
                i = j;
                afterOperand();
                afterSelect = false;
            } else if (isWordStart(c)) {
                int j = i;
                while (j < n && isWordChar(in[j])) ++j;
                const QString word = in.mid(i, j - i);
                i = j;
                word_(word);
            } else {
                const QString tok(c);
                beforeToken(tok, false);
                out += c;
                ++i;
                // Copies both colons of '::' in one step, so the second colon cannot start a
                // marker.
                if (c == u':' && i < n && in[i] == u':') { out += u':'; ++i; }
                like = Like::None;
                afterSelect = false;
            }
        }
        // A LIKE operand at the very end of the text still gets its escape clause.
        if (like == Like::AfterOperand) insertEscape();
        // Clauses still open at the end are closed innermost first, so each last item still gets
        // its nulls choice.
        while (!orderBys.isEmpty()) {
            depth = orderBys.last().depth;
            endOrderBy();
        }
        // Trailing blanks and semicolons are dropped before the limit is appended. Example:
        // "select top 5 * from t;" becomes "select * from t limit 5".
        if (!limit.isEmpty()) {
            int end = out.size();
            while (end > 0 && (out[end - 1].isSpace() || out[end - 1] == u';')) --end;
            out.truncate(end);
            out += QStringLiteral(" limit ") + limit;
        }
    }

    // Emits one word and updates the select, top and LIKE states; on PostgreSQL the ORDER BY
    // tracker sees the word first.
    void word_(const QString& word) {
        beforeToken(word, true);
        const QString lw = word.toLower();
        if (pg()) orderWord(lw);
        if (!seenFirstWord) {
            seenFirstWord = true;
            afterSelect = (lw == QLatin1String("select"));
            out += word;
            return;
        }
        if (afterSelect && lw == QLatin1String("distinct")) {
            out += word;
            return; // "select distinct top N" keeps afterSelect
        }
        if (afterSelect && lw == QLatin1String("top")) {
            // top N: drop both words (and the blank after them) and remember N.
            int j = i;
            while (j < in.size() && in[j].isSpace()) ++j;
            int k = j;
            while (k < in.size() && in[k].isDigit()) ++k;
            // Without digits after top, as in top (5), the word falls through and is copied as
            // written.
            if (k > j) {
                limit = in.mid(j, k - j);
                while (k < in.size() && in[k].isSpace()) ++k;
                i = k;
                afterSelect = false;
                return;
            }
        }
        afterSelect = false;
        // On PostgreSQL like becomes ilike and starts waiting for an operand; the other engines
        // keep the word and use no LIKE state.
        if (lw == QLatin1String("like")) {
            out += pg() ? QStringLiteral("ilike") : word;
            like = pg() ? Like::WantOperand : Like::None;
            return;
        }
        out += word;
        // A plain word such as a column name ends the wait, so "like name" gets no escape clause;
        // not leaves the wait open.
        if (like == Like::WantOperand && lw != QLatin1String("not")) like = Like::None;
    }

    // #yyyy-mm-dd# (optionally with a time) becomes a quoted literal.
    bool tryDateLiteral() {
        // The closing '#' must lie within 24 characters, and the body may hold only digits and
        // '-', '/', ':' or blanks. Slashes become dashes and the body is single-quoted. A far '#',
        // an empty body or any other character leaves the text for the symbol branch.
        const int close = in.indexOf(u'#', i + 1);
        if (close < 0 || close - i > 24) return false;
        const QString body = in.mid(i + 1, close - i - 1);
        for (QChar ch : body)
            if (!(ch.isDigit() || ch == u'-' || ch == u'/' || ch == u':' || ch == u' '))
                return false;
        if (body.isEmpty()) return false;
        beforeToken(QStringLiteral("'"), false);
        QString b = body;
        b.replace(u'/', u'-');
        out += u'\'' + b + u'\'';
        i = close + 1;
        afterSelect = false;
        return true;
    }
};

} // namespace

TranslatedSql translateSql(const QString& sql, DbEngine engine) {
    Translator t(sql, engine);
    // The extra room covers the words that are only ever inserted: nulls first/last, escape '' and
    // limit.
    t.out.reserve(sql.size() + 16);
    t.run();
    return {t.out, t.markers};
}

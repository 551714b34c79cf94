// The palette's fuzzy matcher: the command menu's scoring (a subsequence match
// that scores word starts and contiguous runs higher, penalises skipped
// characters, case mismatches and transpositions), given the same answers as
// `computeCommandScore` of the menu library. A staff member's palette holds
// thousands of items, so each item's text is lower-cased once per list, not per
// keystroke, and the matcher's memory is numbers in a table reused from item to
// item instead of a new object of text keys for each.

const CONTINUE_MATCH = 1;
const SPACE_WORD_JUMP = 0.9;
const NON_SPACE_WORD_JUMP = 0.8;
const CHARACTER_JUMP = 0.17;
const TRANSPOSITION = 0.1;
const PENALTY_SKIPPED = 0.999;
const PENALTY_CASE_MISMATCH = 0.9999;
const PENALTY_NOT_COMPLETE = 0.99;

const GAPS = new Set([...'\\/_+.#"@[({&']);
const isGap = (ch: string) => GAPS.has(ch);
const isSpace = (ch: string) => ch === '-' || /\s/.test(ch);

/** What a text is matched as: the text with its keywords, and that lower-cased. */
export interface ScoreText {
	text: string;
	lower: string;
}

const formatInput = (text: string): string => text.toLowerCase().replace(/[\s-]/g, ' ');

export function scoreText(command: string, keywords?: readonly string[]): ScoreText {
	const text = keywords && keywords.length > 0 ? `${command} ${keywords.join(' ')}` : command;
	return { text, lower: formatInput(text) };
}

/** A query ready to score many texts with. */
export interface ScoreQuery {
	text: string;
	lower: string;
}

export const scoreQuery = (search: string): ScoreQuery => ({
	text: search,
	lower: formatInput(search)
});

// The memory of one scoring: a value per (text position, query position),
// valid when its stamp is the current one, so nothing is cleared between items.
let memo = new Float64Array(0);
let stamps = new Uint32Array(0);
let stamp = 0;

function countIn(text: string, from: number, to: number, test: (ch: string) => boolean): number {
	let count = 0;
	for (let i = from; i < to; i++) if (test(text.charAt(i))) count++;
	return count;
}

/** A score between 0 (no match) and 1 (the text is the query). */
export function commandScore(target: ScoreText, query: ScoreQuery): number {
	const { text, lower } = target;
	const abbr = query.text;
	const lowerAbbr = query.lower;
	const width = abbr.length;
	// A transposition can look up to two places past the query's end, and the
	// text's end is a place too.
	const stride = width + 2;
	const size = (text.length + 2) * stride;
	if (memo.length < size) {
		memo = new Float64Array(size * 2);
		stamps = new Uint32Array(size * 2);
	}
	stamp = stamp === 0xffffffff ? 1 : stamp + 1;
	if (stamp === 1) stamps.fill(0);
	const current = stamp;

	const inner = (textIndex: number, abbrIndex: number): number => {
		if (abbrIndex === width)
			return textIndex === text.length ? CONTINUE_MATCH : PENALTY_NOT_COMPLETE;
		const key = textIndex * stride + abbrIndex;
		if (stamps[key] === current) return memo[key]!;
		const ch = lowerAbbr.charAt(abbrIndex);
		let index = lower.indexOf(ch, textIndex);
		let high = 0;
		while (index >= 0) {
			let score = inner(index + 1, abbrIndex + 1);
			if (score > high) {
				if (index === textIndex) {
					score *= CONTINUE_MATCH;
				} else if (isGap(text.charAt(index - 1))) {
					score *= NON_SPACE_WORD_JUMP;
					const breaks = countIn(text, textIndex, index - 1, isGap);
					if (breaks > 0 && textIndex > 0) score *= PENALTY_SKIPPED ** breaks;
				} else if (isSpace(text.charAt(index - 1))) {
					score *= SPACE_WORD_JUMP;
					const breaks = countIn(text, textIndex, index - 1, isSpace);
					if (breaks > 0 && textIndex > 0) score *= PENALTY_SKIPPED ** breaks;
				} else {
					score *= CHARACTER_JUMP;
					if (textIndex > 0) score *= PENALTY_SKIPPED ** (index - textIndex);
				}
				if (text.charAt(index) !== abbr.charAt(abbrIndex)) score *= PENALTY_CASE_MISMATCH;
			}
			if (
				(score < TRANSPOSITION && lower.charAt(index - 1) === lowerAbbr.charAt(abbrIndex + 1)) ||
				(lowerAbbr.charAt(abbrIndex + 1) === lowerAbbr.charAt(abbrIndex) &&
					lower.charAt(index - 1) !== lowerAbbr.charAt(abbrIndex))
			) {
				const transposed = inner(index + 1, abbrIndex + 2);
				if (transposed * TRANSPOSITION > score) score = transposed * TRANSPOSITION;
			}
			if (score > high) high = score;
			index = lower.indexOf(ch, index + 1);
		}
		stamps[key] = current;
		memo[key] = high;
		return high;
	};
	return inner(0, 0);
}

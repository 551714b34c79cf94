// The form block: questions, entered answers against their baseline, progress.

export interface Question {
	key: string;
	label: string;
	help: string;
	long: boolean;
}

export type Answers = Record<string, string>;

export function readQuestions(value: unknown): Question[] {
	if (!Array.isArray(value)) return [];
	const out: Question[] = [];
	for (const raw of value) {
		if (!raw || typeof raw !== 'object') continue;
		const q = raw as Record<string, unknown>;
		if (typeof q.key !== 'string' || q.key === '') continue;
		out.push({
			key: q.key,
			label: typeof q.label === 'string' ? q.label : q.key,
			help: typeof q.help === 'string' ? q.help : '',
			long: q.long === true
		});
	}
	return out;
}

export function readAnswers(value: unknown): Answers {
	if (!value || typeof value !== 'object' || Array.isArray(value)) return {};
	const out: Answers = {};
	for (const [k, v] of Object.entries(value)) if (typeof v === 'string') out[k] = v;
	return out;
}

/**
 * Answers from the server laid under the user's: an entered answer still equal
 * to its baseline takes the server's value; one the user changed stays.
 */
export function rebaseAnswers(entered: Answers, baseline: Answers, server: Answers): Answers {
	const out: Answers = { ...entered };
	for (const key of new Set([...Object.keys(server), ...Object.keys(entered)])) {
		if ((entered[key] ?? '') === (baseline[key] ?? '')) out[key] = server[key] ?? '';
	}
	return out;
}

export const hasChanges = (questions: Question[], entered: Answers, baseline: Answers): boolean =>
	questions.some((q) => (entered[q.key] ?? '') !== (baseline[q.key] ?? ''));

export function progress(questions: Question[], entered: Answers) {
	const answered = questions.filter((q) => (entered[q.key] ?? '').trim() !== '').length;
	const total = questions.length;
	return { answered, total, percent: total === 0 ? 0 : Math.round((answered / total) * 100) };
}

/** Every question's entered answer, empty text for none. */
export const collectAnswers = (questions: Question[], entered: Answers): Answers =>
	Object.fromEntries(questions.map((q) => [q.key, entered[q.key] ?? '']));

// The questions form's answers: what counts as answered and how the toggle
// buttons change an answer.
import type { Answer } from './instructions';

export interface FormQuestion {
	id: string;
	/** text, textarea, urls, url, choice, multi or confirm. */
	kind: string;
	question: string;
	placeholder?: string;
	required?: boolean;
	why?: string;
	options?: string[];
}

export type Answers = Record<string, Answer>;

/** A non-empty list, a yes or no, or text that is not blank. */
export const isAnswered = (value: Answer | undefined): boolean =>
	Array.isArray(value)
		? value.length > 0
		: typeof value === 'boolean' || (typeof value === 'string' && value.trim() !== '');

export const missingRequired = (questions: readonly FormQuestion[], answers: Answers): boolean =>
	questions.some((q) => q.required === true && !isAnswered(answers[q.id]));

/** Pressing a "multi" option adds it to the answer, or removes it when it is there. */
export function toggleMulti(current: Answer | undefined, option: string): string[] {
	const list = Array.isArray(current) ? current : [];
	return list.includes(option) ? list.filter((o) => o !== option) : [...list, option];
}

/** A plain copy of the answers for a prompt or a file. */
export const plainAnswers = (answers: Answers): Answers =>
	JSON.parse(JSON.stringify(answers)) as Answers;

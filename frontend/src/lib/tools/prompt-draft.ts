// The staff editor's working copy of a saved prompt: its fields carry a local
// key of their own (names can be edited, even to the same text), the options
// of a choice are edited as one comma-separated text, and saving turns the
// draft back into what the server stores.
import type { PromptPayload } from './api';
import type { SavedPrompt, SavedPromptArg } from './prompt-runner.svelte';

export const ARG_TYPES: readonly SavedPromptArg['type'][] = [
	'text',
	'textarea',
	'number',
	'date',
	'select'
];

export interface DraftArg {
	key: number;
	name: string;
	label: string;
	type: SavedPromptArg['type'];
	required: boolean;
	options: string;
}

export interface PromptDraft {
	id: number | null;
	name: string;
	title: string;
	description: string;
	body: string;
	visible: boolean;
	args: DraftArg[];
}

let nextKey = 1;
const newKey = () => nextKey++;

export function newDraft(): PromptDraft {
	return { id: null, name: '', title: '', description: '', body: '', visible: true, args: [] };
}

export function draftOf(prompt: SavedPrompt): PromptDraft {
	return {
		id: prompt.id,
		name: prompt.name,
		title: prompt.title,
		description: prompt.description,
		body: prompt.body ?? '',
		visible: prompt.visible ?? true,
		args: prompt.args.map((arg) => ({
			key: newKey(),
			name: arg.name,
			label: arg.label,
			type: arg.type,
			required: arg.required,
			options: (arg.options ?? []).join(', ')
		}))
	};
}

/**
 * The name of a new field: the first "input_N" (from 1) that no field holds.
 * Counting the fields instead would repeat a name after a removal, and two
 * fields of one name would share one value in every run.
 */
export function freeInputName(args: readonly { name: string }[]): string {
	const taken = new Set(args.map((arg) => arg.name));
	let n = 1;
	while (taken.has(`input_${n}`)) n += 1;
	return `input_${n}`;
}

export function addInput(draft: PromptDraft): void {
	draft.args.push({
		key: newKey(),
		name: freeInputName(draft.args),
		label: '',
		type: 'text',
		required: true,
		options: ''
	});
}

export function removeInput(draft: PromptDraft, key: number): void {
	draft.args = draft.args.filter((arg) => arg.key !== key);
}

/** Field names held by more than one field: their values would mix in every run. */
export function sharedNames(args: readonly { name: string }[]): Set<string> {
	const seen = new Set<string>();
	const shared = new Set<string>();
	for (const { name } of args) (seen.has(name) ? shared : seen).add(name);
	return shared;
}

/** Save needs a title and a body that are more than spaces, and one name per field. */
export const canSave = (draft: PromptDraft): boolean =>
	draft.title.trim() !== '' && draft.body.trim() !== '' && sharedNames(draft.args).size === 0;

export function payloadOf(draft: PromptDraft): PromptPayload {
	return {
		name: draft.name,
		title: draft.title,
		description: draft.description,
		body: draft.body,
		visible: draft.visible,
		args: draft.args.map((arg) => ({
			name: arg.name,
			label: arg.label.trim() || arg.name,
			type: arg.type,
			required: arg.required,
			...(arg.type === 'select'
				? {
						options: arg.options
							.split(',')
							.map((part) => part.trim())
							.filter((part) => part !== '')
					}
				: {})
		}))
	};
}

/** The body with "{{name}}" put at the caret (over a selection); the caret goes after it. */
export function insertPlaceholder(
	body: string,
	name: string,
	start: number,
	end: number
): { body: string; caret: number } {
	const from = Math.max(0, Math.min(start, body.length));
	const to = Math.max(from, Math.min(end, body.length));
	const text = `{{${name}}}`;
	return { body: body.slice(0, from) + text + body.slice(to), caret: from + text.length };
}

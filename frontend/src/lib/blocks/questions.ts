// The questions block's rules without any drawing: reading a question with
// its defaults, order and filters, tones, the first tab, the choices field,
// what each action shows before the reload, and the answer-file lifecycle.
import { waitingOn } from '$lib/api/helpers';
import type { BadgeTone } from '$lib/ui';
import { type BlockItem, isRecord, type Role } from './types';

export type Status = 'draft' | 'open' | 'answered' | 'closed' | 'withdrawn';
export type Filter = 'drafts' | 'open' | 'answered' | 'closed';

export interface QFile {
	id: string;
	name: string;
}

export interface Author {
	id: string;
	name: string;
	email: string;
}

export interface Answer {
	text: string;
	choice: string | null;
	at: string;
	by: string;
	files: QFile[];
	author: Author | null;
}

export interface Reply {
	at: string;
	by: string;
	text: string;
	author: Author | null;
}

export interface Question {
	item: BlockItem;
	question: string;
	context: string;
	choices: string[];
	blocking: boolean;
	files: QFile[];
	source: 'team' | 'client';
	status: Status;
	answer: Answer | null;
	earlier: Answer[];
	replies: Reply[];
	notifiedAt: string | null;
}

const STATUSES: readonly Status[] = ['draft', 'open', 'answered', 'closed', 'withdrawn'];
const str = (v: unknown): string => (typeof v === 'string' ? v : '');

function readFiles(value: unknown): QFile[] {
	return (Array.isArray(value) ? value : [])
		.filter(isRecord)
		.map((f) => ({ id: str(f.id) || String(f.id ?? ''), name: str(f.name) }))
		.filter((f) => f.id !== '' || f.name !== '');
}

function readAuthor(value: unknown): Author | null {
	if (!isRecord(value) || !str(value.name)) return null;
	return { id: String(value.id ?? ''), name: str(value.name), email: str(value.email) };
}

function readAnswer(value: unknown): Answer | null {
	if (!isRecord(value)) return null;
	return {
		text: str(value.text),
		choice: typeof value.choice === 'string' ? value.choice : null,
		at: str(value.at),
		by: str(value.by),
		files: readFiles(value.files),
		author: readAuthor(value.author)
	};
}

export function readQuestion(item: BlockItem): Question {
	const d = item.data;
	return {
		item,
		question: str(d.question),
		context: str(d.context),
		choices: (Array.isArray(d.choices) ? d.choices : []).filter(
			(c): c is string => typeof c === 'string'
		),
		blocking: d.blocking === true,
		files: readFiles(d.files),
		source: d.source === 'client' ? 'client' : 'team',
		status: STATUSES.includes(d.status as Status) ? (d.status as Status) : 'open',
		answer: readAnswer(d.answer),
		earlier: (Array.isArray(d.earlier) ? d.earlier : [])
			.map(readAnswer)
			.filter((a): a is Answer => a !== null),
		replies: (Array.isArray(d.replies) ? d.replies : []).filter(isRecord).map((r) => ({
			at: str(r.at),
			by: str(r.by),
			text: str(r.text),
			author: readAuthor(r.author)
		})),
		notifiedAt: typeof d.notifiedAt === 'string' && d.notifiedAt ? d.notifiedAt : null
	};
}

export const waits = (q: Question, role: Role): boolean => waitingOn(q.item.data, role);

/** Blocking first, then oldest first. */
export const byOrder = (a: Question, b: Question): number =>
	Number(b.blocking) - Number(a.blocking) || a.item.createdAt - b.item.createdAt;

export function inFilter(q: Question, filter: Filter): boolean {
	switch (filter) {
		case 'drafts':
			return q.status === 'draft';
		case 'open':
			return q.status === 'open';
		case 'answered':
			return q.status === 'answered';
		case 'closed':
			return q.status === 'closed' || q.status === 'withdrawn';
	}
}

export const filtersFor = (role: Role): Filter[] =>
	role === 'admin' ? ['drafts', 'open', 'answered', 'closed'] : ['open', 'answered', 'closed'];

/** The questions of a tab in their order (closed ones newest change first). */
export function tabQuestions(all: readonly Question[], filter: Filter): Question[] {
	const shown = all.filter((q) => inFilter(q, filter));
	return filter === 'closed'
		? shown.sort((a, b) => b.item.updatedAt - a.item.updatedAt)
		: shown.sort(byOrder);
}

/** The tab a staff member starts on. */
export function firstTab(all: readonly Question[], role: Role): Filter {
	if (role !== 'admin') return 'open';
	if (all.some((q) => q.status === 'answered')) return 'answered';
	if (all.some((q) => q.source === 'client' && q.status === 'open')) return 'open';
	if (all.some((q) => q.status === 'draft')) return 'drafts';
	return 'open';
}

export type Pill = { text: 'waitingTeam' | Status; tone: BadgeTone };

export function statusPill(q: Question, role: Role): Pill {
	if (q.source === 'client' && q.status === 'open')
		return { text: 'waitingTeam', tone: role === 'admin' ? 'warn' : 'neutral' };
	switch (q.status) {
		case 'open':
			return { text: 'open', tone: 'warn' };
		case 'answered':
			return { text: 'answered', tone: 'ok' };
		case 'closed':
			return { text: 'closed', tone: q.source === 'client' ? 'ok' : 'neutral' };
		default:
			return { text: q.status, tone: 'neutral' };
	}
}

/** The blocking mark shows on open and draft questions only. */
export const showsBlocking = (q: Question): boolean =>
	q.blocking && (q.status === 'open' || q.status === 'draft');

// The choices field.

/** Adds typed or pasted choices: one per non-blank line, duplicates dropped. */
export function addChoices(choices: readonly string[], typed: string): string[] {
	const out = [...choices];
	for (const line of typed.split(/\r?\n/)) {
		const choice = line.trim();
		if (choice && !out.includes(choice)) out.push(choice);
	}
	return out;
}

export const choiceLetter = (index: number): string =>
	index < 26 ? String.fromCharCode(65 + index) : String(index + 1);

// Actions and what they show before the reload.

export interface ActionContext {
	role: Role;
	now: string;
	me: Author | null;
}

/** The data members laid over a question until the reload brings the server's copy. */
export function overlay(
	q: Question,
	body: Record<string, unknown>,
	ctx: ActionContext
): Record<string, unknown> {
	const action = str(body.action);
	const text = str(body.text);
	const by = ctx.role === 'admin' ? 'quilo' : 'client';
	const note = () =>
		text
			? {
					replies: [
						...(Array.isArray(q.item.data.replies) ? q.item.data.replies : []),
						{ at: ctx.now, by, text, author: ctx.me }
					]
				}
			: {};
	switch (action) {
		case 'answer':
			if (ctx.role === 'admin')
				return {
					status: 'closed',
					answer: { text, choice: null, at: ctx.now, by: 'quilo', files: [], author: ctx.me },
					earlier: q.answer
						? [
								...(Array.isArray(q.item.data.earlier) ? q.item.data.earlier : []),
								q.item.data.answer
							]
						: (q.item.data.earlier ?? [])
				};
			return {
				status: 'answered',
				answer: {
					text,
					choice: typeof body.choice === 'string' ? body.choice : null,
					at: ctx.now,
					by: 'client',
					files: Array.isArray(body.files) ? body.files : [],
					author: ctx.me
				}
			};
		case 'send':
			return { status: 'open' };
		case 'close':
			return { status: 'closed', ...note() };
		case 'reopen':
			return { status: 'open', ...note() };
		case 'withdraw':
			return { status: 'withdrawn', ...note() };
		default:
			return {};
	}
}

/** An action's body: the text only when one was typed. */
export function actionBody(action: string, text: string, extra: Record<string, unknown> = {}) {
	const body: Record<string, unknown> = { action, ...extra };
	if (text.trim()) body.text = text.trim();
	return body;
}

// Notify.

export function notifyCounts(all: readonly Question[]): {
	open: number;
	fresh: number;
	last: string | null;
} {
	const open = all.filter((q) => q.source === 'team' && q.status === 'open');
	const last = all
		.map((q) => q.notifiedAt)
		.filter((t): t is string => t !== null)
		.sort()
		.pop();
	return {
		open: open.length,
		fresh: open.filter((q) => q.notifiedAt === null).length,
		last: last ?? null
	};
}

export function readNotify(value: unknown): { sentTo: string[]; failed: string[] } {
	const list = (v: unknown) =>
		(Array.isArray(v) ? v : []).filter((x): x is string => typeof x === 'string');
	return isRecord(value)
		? { sentTo: list(value.sentTo), failed: list(value.failed) }
		: { sentTo: [], failed: [] };
}

// Answer files: the uploaded files of an answer being written.

export interface AnswerFile extends QFile {
	block: string;
}

export interface AnswerFilesDeps {
	/** Deletes an uploaded file from its block. */
	remove: (file: AnswerFile) => Promise<unknown>;
	failed: (error: unknown) => void;
}

/**
 * The files of one answer draft: `pending` were uploaded for it and not sent
 * yet; `dropped` belong to the sent answer and go once the new one is sent.
 */
export class AnswerFiles {
	files: AnswerFile[] = [];
	pending = new Set<string>();
	dropped: AnswerFile[] = [];

	constructor(private readonly deps: AnswerFilesDeps) {}

	/** Starts from the sent answer's files (changing an answer) or from none. */
	start(sent: readonly QFile[]): void {
		this.files = sent.map((f) => ({ ...f, block: 'files' }));
		this.pending.clear();
		this.dropped = [];
	}

	uploaded(file: AnswerFile): void {
		this.files = [...this.files, file];
		this.pending.add(file.id);
	}

	/** A pending file goes from the server at once; a sent one only after the new answer. */
	async remove(id: string): Promise<void> {
		const file = this.files.find((f) => f.id === id);
		if (!file) return;
		this.files = this.files.filter((f) => f.id !== id);
		if (this.pending.delete(id)) await this.#delete([file]);
		else this.dropped = [...this.dropped, file];
	}

	/** The answer was sent: the files removed from the earlier answer go now. */
	async sent(): Promise<void> {
		const dropped = this.dropped;
		this.pending.clear();
		this.dropped = [];
		await this.#delete(dropped);
	}

	/** Cancelled, or the view goes: every pending upload is deleted; sent files stay. */
	async discard(): Promise<void> {
		const pending = this.files.filter((f) => this.pending.has(f.id));
		this.pending.clear();
		this.dropped = [];
		this.files = [];
		await this.#delete(pending);
	}

	async #delete(files: readonly AnswerFile[]): Promise<void> {
		for (const file of files) {
			try {
				await this.deps.remove(file);
			} catch (error) {
				this.deps.failed(error);
			}
		}
	}
}

export function readUploaded(value: unknown, fallbackName: string): AnswerFile | null {
	if (!isRecord(value)) return null;
	const id = str(value.id) || (typeof value.id === 'number' ? String(value.id) : '');
	if (!id) return null;
	return { id, name: str(value.name) || fallbackName, block: str(value.block) || 'files' };
}

// What waits for the customer across modules and requests, kept fresh while
// the home screen shows; a new question from the team raises a notification.
import type { RequestInitLike } from '$lib/api/request';
import { seg } from '$lib/api/request';
import { Refresher } from '$lib/frame/refresher.svelte';

export const TODO_KINDS = ['question', 'approve', 'task', 'verify', 'answer', 'reply'] as const;
export type TodoKind = (typeof TODO_KINDS)[number];

export interface TodoItem {
	kind: TodoKind;
	item: string;
	title: string;
	where: string;
	blocking: boolean;
	instance?: string;
	block?: string;
}

type Rec = Record<string, unknown>;
const str = (v: unknown): string =>
	typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '';

export function toTodoItems(body: unknown): TodoItem[] {
	const items = (body as { items?: unknown } | null)?.items;
	if (!Array.isArray(items)) return [];
	const out: TodoItem[] = [];
	for (const raw of items) {
		if (!raw || typeof raw !== 'object') continue;
		const r = raw as Rec;
		if (!(TODO_KINDS as readonly unknown[]).includes(r.kind)) continue;
		out.push({
			kind: r.kind as TodoKind,
			item: str(r.item),
			title: str(r.title),
			where: str(r.where),
			blocking: r.blocking === true,
			...(str(r.instance) ? { instance: str(r.instance) } : {}),
			...(str(r.block) ? { block: str(r.block) } : {})
		});
	}
	return out;
}

export const fetchTodo = async (
	apiRequest: (path: string, init?: RequestInitLike) => Promise<Response>,
	company: string
): Promise<TodoItem[]> => toTodoItems(await (await apiRequest(`/todo/${seg(company)}`)).json());

export interface TodoFeedDeps {
	load: (company: string) => Promise<TodoItem[]>;
	notify: (title: string, body: string) => void;
	questionTitle: () => string;
}

export class TodoFeed {
	items: TodoItem[] = $state([]);
	/** The company of the last successful refresh: the notification baseline. */
	private lastCompany: string | null = null;
	private company: string | null = null;

	constructor(private readonly deps: TodoFeedDeps) {}

	/** Keeps the company's list fresh while the home screen shows; answers the stop function. */
	run(company: string): () => void {
		this.company = company;
		const refresher = new Refresher<{ company: string; items: TodoItem[] }>({
			what: 'to-do',
			load: async () => ({ company, items: await this.deps.load(company) }),
			apply: (answer) => this.apply(answer.company, answer.items),
			onError: (error) => console.warn('Da fare per te', error),
			onVisible: false,
			throttleMs: 0
		});
		const stop = refresher.start();
		return () => {
			stop();
			if (this.company === company) this.company = null;
		};
	}

	apply(company: string, items: TodoItem[]): void {
		if (company !== this.company) return;
		if (this.lastCompany === company) {
			const known = new Set(this.items.map((i) => i.item));
			for (const item of items) {
				if (item.kind === 'question' && !known.has(item.item))
					this.deps.notify(this.deps.questionTitle(), item.title);
			}
		}
		this.lastCompany = company;
		this.items = items;
	}
}

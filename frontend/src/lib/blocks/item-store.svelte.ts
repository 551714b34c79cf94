// The optimistic item store every block view works through: a change shows at
// once, its server operation runs in a per-item queue, and the block's reload
// puts the server's state back in place of the pending change.
import type { BlockItem, Role } from './types';

export type Operation = () => Promise<unknown>;

export interface ItemChange {
	data?: Record<string, unknown>;
	position?: number;
}

export interface ItemStoreDeps {
	/** The server's items of the block as last loaded (read on every access). */
	items: () => readonly BlockItem[];
	actor: () => { role: Role; me: string | null };
	/** Fetches the block again; resolves when done. */
	onchange: () => Promise<unknown>;
	/** Shows a failed operation (a toast with its message). */
	failed: (error: unknown) => void;
	now?: () => number;
	/** How long an addition waits for the reload that brings the server's copy. */
	reloadWait?: number;
}

interface Queue {
	count: number;
	generation: number;
	tail: Promise<unknown>;
}

export class ItemStore {
	#version = $state(0);
	#deps: Required<ItemStoreDeps>;
	#changes = new Map<string, ItemChange>();
	#removed = new Set<string>();
	#added: BlockItem[] = [];
	#queues = new Map<string, Queue>();
	#counter = 0;

	constructor(deps: ItemStoreDeps) {
		this.#deps = { now: () => Date.now(), reloadWait: 8_000, ...deps };
	}

	/** Server items minus pending removals, pending changes laid over them, then pending additions. */
	get items(): BlockItem[] {
		void this.#version;
		const out: BlockItem[] = [];
		for (const item of this.#deps.items()) {
			if (this.#removed.has(item.id)) continue;
			const change = this.#changes.get(item.id);
			out.push(
				change
					? {
							...item,
							position: change.position ?? item.position,
							data: { ...item.data, ...change.data }
						}
					: item
			);
		}
		return out.concat(this.#added);
	}

	/** Whether the item has operations waiting or running. */
	pending(id: string): boolean {
		void this.#version;
		return this.#queues.has(id);
	}

	#bump(): void {
		this.#version += 1;
	}

	async add(
		data: Record<string, unknown>,
		operation: Operation,
		position?: number
	): Promise<boolean> {
		const nowMs = this.#deps.now();
		const seconds = Math.floor(nowMs / 1000);
		const { role, me } = this.#deps.actor();
		const item: BlockItem = {
			id: `tmp-${++this.#counter}`,
			data,
			position: position ?? nowMs / 1000,
			authorRole: role,
			authorCustomerId: me,
			createdAt: seconds,
			updatedAt: seconds
		};
		this.#added = [...this.#added, item];
		this.#bump();
		let ok = false;
		try {
			await operation();
			ok = true;
		} catch (error) {
			this.#deps.failed(error);
		}
		if (ok) await this.#reloadWithin(this.#deps.reloadWait);
		this.#added = this.#added.filter((i) => i !== item);
		this.#bump();
		return ok;
	}

	patch(id: string, change: ItemChange, operation: Operation): Promise<boolean> {
		const earlier = this.#changes.get(id) ?? {};
		const merged: ItemChange = { ...earlier };
		if (change.data) merged.data = { ...earlier.data, ...change.data };
		if (change.position !== undefined) merged.position = change.position;
		this.#changes.set(id, merged);
		this.#bump();
		return this.#enqueue(id, operation);
	}

	remove(id: string, operation: Operation): Promise<boolean> {
		this.#removed.add(id);
		this.#bump();
		return this.#enqueue(id, operation);
	}

	async #reloadWithin(limit: number): Promise<void> {
		let timer: ReturnType<typeof setTimeout> | undefined;
		const reload = Promise.resolve()
			.then(() => this.#deps.onchange())
			.catch(() => undefined);
		await Promise.race([reload, new Promise((ok) => (timer = setTimeout(ok, limit)))]);
		clearTimeout(timer);
	}

	#settle(id: string): void {
		this.#changes.delete(id);
		this.#removed.delete(id);
		this.#bump();
	}

	#enqueue(id: string, operation: Operation): Promise<boolean> {
		let queue = this.#queues.get(id);
		if (!queue) {
			queue = { count: 0, generation: 0, tail: Promise.resolve() };
			this.#queues.set(id, queue);
		}
		const q = queue;
		q.count += 1;
		const generation = q.generation;
		const run = q.tail.then(async (): Promise<boolean> => {
			if (generation !== q.generation) return false;
			try {
				await operation();
			} catch (error) {
				q.generation += 1;
				this.#deps.failed(error);
				await this.#deps.onchange().catch(() => undefined);
				this.#settle(id);
				return false;
			}
			if (q.count === 1) {
				await this.#deps.onchange().catch(() => undefined);
				if (q.count === 1) this.#settle(id);
			}
			return true;
		});
		const done = run.finally(() => {
			q.count -= 1;
			if (q.count === 0) {
				this.#queues.delete(id);
				this.#bump();
			}
		});
		q.tail = done;
		return done;
	}
}

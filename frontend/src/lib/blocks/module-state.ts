// The state of one module screen, without any drawing: the block cache, the
// table of requests in flight, the generation of the open module instance and
// the seen markers. The component above it only forwards props and draws.
import { waitingOn } from '$lib/api/helpers';
import type { SeenStorage } from './seen';
import { type Block, type BlockData, newestTime, type Role, readBlockData } from './types';

export const ERROR = 'error' as const;
export type CacheEntry = BlockData | typeof ERROR;

export interface ModuleStateDeps {
	/** The block request (GET /blocks/{c}/{i}/{k}). */
	get: (companyId: string, instance: string, key: string) => Promise<unknown>;
	seen: (companyId: string, instance: string) => SeenStorage;
	/** Whether a view exists for the type. */
	hasView: (type: string) => boolean;
	/** Something the screen shows changed. */
	changed: () => void;
	/** A failed background request: an English line for the console. */
	log?: (message: string) => void;
	/** An answer that is not block data, once per block and module instance. */
	report?: (key: string, error: Error) => void;
}

/** What a section badge counts for a block (0 for most types). */
export function badgeCount(data: CacheEntry | undefined, role: Role): number {
	if (!data || data === ERROR) return 0;
	if (data.block.type === 'questions')
		return data.items.filter((i) => waitingOn(i.data, role)).length;
	if (data.block.type === 'form') {
		const questions = Array.isArray(data.block.questions) ? data.block.questions : [];
		const answers = data.items[0]?.data.answers;
		const given =
			answers && typeof answers === 'object' ? (answers as Record<string, unknown>) : {};
		return questions.filter((q) => {
			const key = q && typeof q === 'object' ? (q as { key?: unknown }).key : undefined;
			const answer = typeof key === 'string' ? given[key] : undefined;
			return typeof answer !== 'string' || answer.trim() === '';
		}).length;
	}
	return 0;
}

export class ModuleScreenState {
	companyId = '';
	instance = '';
	blocks: Block[] = [];
	selected = '';
	readonly cache = new Map<string, CacheEntry>();
	readonly inFlight = new Map<string, { n: number; done: Promise<void> }>();
	readonly seenTable = new Map<string, number>();
	generation = 0;
	#counter = 0;
	#storage: SeenStorage | null = null;
	#reported = new Set<string>();

	constructor(private readonly deps: ModuleStateDeps) {}

	block(key: string): Block | undefined {
		return this.blocks.find((b) => b.key === key);
	}

	hasView(key: string): boolean {
		const block = this.block(key);
		return !!block && this.deps.hasView(block.type);
	}

	/** Opens a module instance; `wanted` is the key someone asked for beforehand. */
	open(companyId: string, instance: string, blocks: Block[], wanted: string | null): void {
		this.generation += 1;
		this.inFlight.clear();
		this.cache.clear();
		this.seenTable.clear();
		this.#reported.clear();
		this.companyId = companyId;
		this.instance = instance;
		this.blocks = blocks;
		this.#storage = this.deps.seen(companyId, instance);
		const keys = blocks.map((b) => b.key);
		this.selected = wanted !== null && keys.includes(wanted) ? wanted : (keys[0] ?? '');
		for (const block of blocks) {
			if (!this.deps.hasView(block.type) || block.type === 'automations') continue;
			const stored = this.#storage.read(block.key);
			if (stored !== null) this.seenTable.set(block.key, stored);
			if (block.key === this.selected) continue;
			void this.fetch(block.key).then(() => {
				const data = this.cache.get(block.key);
				if (stored === null && data && data !== ERROR) this.#recordSeen(block.key, data);
			});
		}
		this.select(this.selected);
		this.deps.changed();
	}

	select(key: string): void {
		this.selected = key;
		if (this.hasView(key)) {
			const data = this.cache.get(key);
			if (data && data !== ERROR) this.#recordSeen(key, data);
			void this.fetch(key);
		}
		this.deps.changed();
	}

	fetch(key: string): Promise<void> {
		const generation = this.generation;
		const n = ++this.#counter;
		const done = this.#run(key, n, generation);
		this.inFlight.set(key, { n, done });
		return done;
	}

	async #run(key: string, n: number, generation: number): Promise<void> {
		let result: CacheEntry;
		try {
			result = readBlockData(
				await this.deps.get(this.companyId, this.instance, key),
				this.block(key)
			);
		} catch (error) {
			result = ERROR;
			const message = error instanceof Error ? error.message : String(error);
			this.deps.log?.(`Block ${key} could not be loaded: ${message}`);
			if (error instanceof Error && error.name === 'NotBlockData') this.#reportOnce(key, error);
		}
		if (generation !== this.generation) return;
		const latest = this.inFlight.get(key);
		if (latest && latest.n !== n) return latest.done;
		this.inFlight.delete(key);
		const cached = this.cache.get(key);
		if (result === ERROR && cached && cached !== ERROR) return;
		this.cache.set(key, result);
		if (result !== ERROR && key === this.selected) this.#recordSeen(key, result);
		this.deps.changed();
	}

	#reportOnce(key: string, error: Error): void {
		if (this.#reported.has(key)) return;
		this.#reported.add(key);
		this.deps.report?.(key, error);
	}

	/** A view of this block threw: reported once per block and module instance. */
	viewFailed(key: string, error: Error): void {
		this.#reportOnce(key, error);
	}

	#recordSeen(key: string, data: BlockData): void {
		const value = Math.max(newestTime(data.items), this.seenTable.get(key) ?? 0);
		this.seenTable.set(key, value);
		this.#storage?.write(key, value);
	}

	unread(key: string): boolean {
		const data = this.cache.get(key);
		if (!data || data === ERROR || key === this.selected) return false;
		const seen = this.seenTable.get(key);
		return seen !== undefined && newestTime(data.items) > seen;
	}

	/** Every cached block again (focus, visibility, the `reload` input). */
	refreshAll(): Promise<void[]> {
		return Promise.all([...this.cache.keys()].map((key) => this.fetch(key)));
	}

	/** The periodic refresh: the selected block and every cached form and questions block. */
	refreshPeriodic(): Promise<void[]> {
		const keys = new Set<string>();
		if (this.hasView(this.selected)) keys.add(this.selected);
		for (const [key, data] of this.cache) {
			const type = data === ERROR ? this.block(key)?.type : data.block.type;
			if (type === 'form' || type === 'questions') keys.add(key);
		}
		return Promise.all([...keys].map((key) => this.fetch(key)));
	}

	/** The block as loaded, which takes precedence over the configured one. */
	current(key: string): Block | undefined {
		const data = this.cache.get(key);
		return data && data !== ERROR ? data.block : this.block(key);
	}
}

export const REFRESH_EVERY = 300_000;
export const FOCUS_GAP = 5_000;

export interface RefreshEnv {
	hidden: () => boolean;
	now: () => number;
	onFocus: (listener: () => void) => () => void;
}

/** Starts the screen's refresh timers and listeners; answers the function that ends them. */
export function startRefresh(state: ModuleScreenState, env: RefreshEnv): () => void {
	let last = -Infinity;
	const timer = setInterval(() => {
		if (!env.hidden()) void state.refreshPeriodic();
	}, REFRESH_EVERY);
	const stop = env.onFocus(() => {
		if (env.hidden() || env.now() - last < FOCUS_GAP) return;
		last = env.now();
		void state.refreshAll();
	});
	return () => {
		clearInterval(timer);
		stop();
	};
}

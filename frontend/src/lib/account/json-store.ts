// A small key-value store kept as one JSON object in a file under the
// application data folder ("stores/<name>"). Every store of one name in a page
// shares one loaded object and one chain of writes.

export interface StoreFiles {
	/** Path separator of the platform. */
	readonly sep: string;
	exists(path: string): Promise<boolean>;
	/** Creates the folder with its parents. */
	mkdir(path: string): Promise<void>;
	readText(path: string): Promise<string>;
	/** Creates or overwrites. */
	writeText(path: string, text: string): Promise<void>;
	rename(from: string, to: string): Promise<void>;
	remove(path: string): Promise<void>;
}

export type JsonObject = Record<string, unknown>;

interface Loaded {
	data: JsonObject;
	writes: Promise<unknown>;
}

const DEFAULTS_TEXT = JSON.stringify({}, null, 2);

/** Splits at forward and back slashes, drops empty parts, joins with the platform's separator. */
export function storePath(name: string, sep: string): string {
	return `stores/${name}`
		.split(/[\\/]/)
		.filter((part) => part.length > 0)
		.join(sep);
}

export class StoreRegistry {
	private readonly open = new Map<string, Promise<Loaded>>();

	constructor(
		readonly files: StoreFiles,
		readonly now: () => number = () => Date.now()
	) {}

	load(name: string): Promise<Loaded> {
		let pending = this.open.get(name);
		if (!pending) {
			pending = this.read(name);
			this.open.set(name, pending);
			// A failed open is not remembered: the next use tries again.
			pending.catch(() => this.open.delete(name));
		}
		return pending;
	}

	/** Reads the file again from disk, after the writes already queued have settled. */
	async reload(name: string): Promise<void> {
		const current = this.open.get(name);
		if (!current) return;
		const loaded = await current.catch(() => null);
		if (!loaded) return;
		await loaded.writes.catch(() => undefined);
		const fresh = await this.read(name);
		loaded.data = fresh.data;
	}

	private async ensureFolder(path: string): Promise<void> {
		const parts = path.split(this.files.sep);
		parts.pop();
		if (parts.length === 0) return;
		const folder = parts.join(this.files.sep);
		let present = false;
		try {
			present = await this.files.exists(folder);
		} catch (error) {
			console.warn(`Could not check the folder ${folder}`, error);
		}
		if (present) return;
		try {
			await this.files.mkdir(folder);
		} catch (error) {
			console.warn(`Could not create the folder ${folder}`, error);
		}
	}

	private async createDefaults(path: string): Promise<void> {
		try {
			// Only when still absent: another page may have created it meanwhile.
			if (await this.files.exists(path)) return;
			await this.files.writeText(path, DEFAULTS_TEXT);
		} catch (error) {
			console.warn(`Could not create ${path} with defaults`, error);
		}
	}

	private async read(name: string): Promise<Loaded> {
		const path = storePath(name, this.files.sep);
		await this.ensureFolder(path);
		if (!(await this.files.exists(path))) {
			await this.createDefaults(path);
			return { data: {}, writes: Promise.resolve() };
		}
		const text = await this.files.readText(path);
		let value: unknown;
		try {
			value = JSON.parse(text);
		} catch {
			const aside = `${path}.corrupt-${this.now()}`;
			await this.files.rename(path, aside);
			console.warn(`Unreadable JSON in ${path}, moved to ${aside}`);
			await this.createDefaults(path);
			return { data: {}, writes: Promise.resolve() };
		}
		const data =
			value && typeof value === 'object' && !Array.isArray(value) ? (value as JsonObject) : {};
		return { data, writes: Promise.resolve() };
	}

	/** Queues a write of the whole object as it is when its turn comes; resolves or fails with it. */
	write(name: string, loaded: Loaded): Promise<void> {
		const path = storePath(name, this.files.sep);
		const run = async () => {
			await this.ensureFolder(path);
			const tmp = `${path}.tmp`;
			await this.files.writeText(tmp, JSON.stringify(loaded.data, null, 2));
			try {
				await this.files.rename(tmp, path);
			} catch (error) {
				await this.files.remove(tmp).catch(() => undefined);
				throw error;
			}
		};
		const mine = loaded.writes.then(run, run);
		loaded.writes = mine.catch(() => undefined);
		return mine;
	}
}

// A JSON round trip; a value with no JSON form (undefined, a function) gives undefined.
function copy(value: unknown): unknown {
	const text = JSON.stringify(value);
	return text === undefined ? undefined : JSON.parse(text);
}

export class JsonStore {
	constructor(
		readonly name: string,
		private readonly registry: StoreRegistry
	) {}

	async get<T = unknown>(key: string): Promise<T | undefined> {
		const loaded = await this.registry.load(this.name);
		return copy(loaded.data[key]) as T | undefined;
	}

	async set<T>(key: string, value: T): Promise<T> {
		const loaded = await this.registry.load(this.name);
		const stored = copy(value);
		if (stored === undefined) delete loaded.data[key];
		else loaded.data[key] = stored;
		await this.registry.write(this.name, loaded);
		return value;
	}

	async del(key: string): Promise<void> {
		const loaded = await this.registry.load(this.name);
		delete loaded.data[key];
		await this.registry.write(this.name, loaded);
	}

	async clear(): Promise<void> {
		const loaded = await this.registry.load(this.name);
		for (const key of Object.keys(loaded.data)) delete loaded.data[key];
		await this.registry.write(this.name, loaded);
	}

	/** Drops this page's copy and reads the file again (another window may have written it). */
	reload(): Promise<void> {
		return this.registry.reload(this.name);
	}
}

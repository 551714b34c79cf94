// The staff member's Telegram link on one company page: the status, a pending
// link and the one polling timer that waits for the staff member to press Start.
export interface TelegramStatus {
	bot: string | null;
	linked: boolean;
	admins: Array<{ customerId: string; name: string }>;
}

export interface TelegramLink {
	url: string;
	code: string;
	expiresAt: number;
}

export function readStatus(raw: unknown): TelegramStatus | null {
	if (!raw || typeof raw !== 'object') return null;
	const r = raw as Record<string, unknown>;
	return {
		bot: typeof r.bot === 'string' && r.bot ? r.bot : null,
		linked: r.linked === true,
		admins: (Array.isArray(r.admins) ? r.admins : []).flatMap((a) => {
			const x = (a ?? {}) as Record<string, unknown>;
			return typeof x.customerId === 'string' || typeof x.customerId === 'number'
				? [{ customerId: String(x.customerId), name: typeof x.name === 'string' ? x.name : '' }]
				: [];
		})
	};
}

/** A link answer, or null when it lacks the address or the expiry. */
export function readLink(raw: unknown): TelegramLink | null {
	if (!raw || typeof raw !== 'object') return null;
	const r = raw as Record<string, unknown>;
	if (
		typeof r.url !== 'string' ||
		!r.url ||
		typeof r.expiresAt !== 'number' ||
		!Number.isFinite(r.expiresAt)
	)
		return null;
	return { url: r.url, code: typeof r.code === 'string' ? r.code : '', expiresAt: r.expiresAt };
}

export const POLL_MS = 3000;

export interface TelegramDeps {
	status: () => Promise<unknown>;
	link: () => Promise<unknown>;
	openUrl: (url: string) => Promise<unknown> | void;
	now?: () => number;
	onLinked: () => void;
	onError: (error: unknown) => void;
	badLink: () => void;
}

export class TelegramPanel {
	status: TelegramStatus | null = $state.raw(null);
	pending: TelegramLink | null = $state.raw(null);
	private timer: ReturnType<typeof setInterval> | null = null;
	private loading = false;

	constructor(private readonly deps: TelegramDeps) {}

	/** Loads the status when it is not loaded yet; a failure leaves it unloaded. */
	async load(): Promise<void> {
		if (this.status || this.loading) return;
		this.loading = true;
		try {
			this.status = readStatus(await this.deps.status());
		} catch {
			// Asked again the next time the section shows.
		} finally {
			this.loading = false;
		}
	}

	async reload(): Promise<void> {
		this.status = readStatus(await this.deps.status()) ?? this.status;
	}

	async startLink(): Promise<void> {
		let link: TelegramLink | null;
		try {
			link = readLink(await this.deps.link());
		} catch (error) {
			this.deps.onError(error);
			return;
		}
		this.stop();
		if (!link) {
			this.deps.badLink();
			return;
		}
		this.pending = link;
		void this.deps.openUrl(link.url);
		this.timer = setInterval(() => void this.poll(link), POLL_MS);
	}

	private async poll(link: TelegramLink): Promise<void> {
		const now = (this.deps.now ?? Date.now)();
		if (now > link.expiresAt * 1000) {
			this.stop();
			return;
		}
		let answer: TelegramStatus | null = null;
		try {
			answer = readStatus(await this.deps.status());
		} catch {
			return;
		}
		if (!answer?.linked || this.pending !== link) return;
		this.status = answer;
		this.pending = null;
		this.stop();
		this.deps.onLinked();
	}

	stop(): void {
		if (this.timer !== null) clearInterval(this.timer);
		this.timer = null;
	}
}

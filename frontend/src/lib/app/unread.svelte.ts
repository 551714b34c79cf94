// Unread requests per company and how long each company's oldest request has
// waited; a rise in a company's count raises a desktop notification.
import { Refresher } from '$lib/frame/refresher.svelte';
import type { UnreadSummary } from './requests-api';

export interface UnreadDeps {
	unread: () => Promise<UnreadSummary>;
	notify: (title: string, body: string) => void;
	texts: () => {
		fromCompany: (name: string) => string;
		newReply: string;
		openRequests: string;
	};
}

export class UnreadRequests {
	byCompany: Record<string, number> = $state({});
	waiting: Record<string, number> = $state({});
	primed = $state(false);
	nameOf: (company: string) => string | null | undefined = () => undefined;

	constructor(private readonly deps: UnreadDeps) {}

	async refresh(): Promise<void> {
		let summary: UnreadSummary;
		try {
			summary = await this.deps.unread();
		} catch (error) {
			console.warn('Unread messages lookup failed', error);
			return;
		}
		this.apply(summary);
	}

	private apply(summary: UnreadSummary): void {
		if (this.primed) {
			const t = this.deps.texts();
			for (const [company, count] of Object.entries(summary.byCompany)) {
				if (count <= (this.byCompany[company] ?? 0)) continue;
				const name = this.nameOf(company);
				this.deps.notify(name ? t.fromCompany(name) : t.newReply, t.openRequests);
			}
		}
		this.primed = true;
		this.byCompany = { ...summary.byCompany };
		this.waiting = { ...summary.waiting };
	}

	count(company: string | null | undefined): number {
		return company ? (this.byCompany[company] ?? 0) : 0;
	}

	waitingSince(company: string | null | undefined): number | undefined {
		return company ? this.waiting[company] : undefined;
	}

	set(company: string, n: number): void {
		this.byCompany[company] = n;
	}

	/** Keeps the counts fresh; answers the stop function. */
	watch(): () => void {
		const refresher = new Refresher<UnreadSummary>({
			what: 'unread requests',
			load: () => this.deps.unread(),
			apply: (summary) => this.apply(summary),
			onError: (error) => console.warn('Unread messages lookup failed', error)
		});
		return refresher.start();
	}
}

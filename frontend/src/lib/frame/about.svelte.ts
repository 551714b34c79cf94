// The "Version and what's new" dialog's state: it lives as long as the account
// menu that holds it, so a dialog closed on "latest" opens again on "latest".
import { errorText, type DownloadEvent, type UpdateOffer, type Updater } from './updater';

export type AboutStatus = 'idle' | 'checking' | 'latest' | 'available' | 'installing' | 'failed';

export interface AboutDeps {
	updater: Updater;
	appVersion: () => Promise<string>;
	isAdmin: () => Promise<boolean>;
}

export class AboutState {
	status: AboutStatus = $state('idle');
	version: string | null = $state(null);
	isAdmin = $state(false);
	offer: UpdateOffer | null = $state(null);
	failure = $state('');
	received = $state(0);
	total = $state(0);

	constructor(private readonly deps: AboutDeps) {}

	/** Each opening: the running version once, the staff flag every time. */
	async opened(): Promise<void> {
		if (this.version === null) this.version = await this.deps.appVersion().catch(() => null);
		this.isAdmin = await this.deps.isAdmin().catch(() => false);
	}

	async check(): Promise<void> {
		this.status = 'checking';
		try {
			this.offer = await this.deps.updater.check();
			this.status = this.offer ? 'available' : 'latest';
		} catch (error) {
			this.failure = errorText(error);
			this.status = 'failed';
		}
	}

	async install(): Promise<void> {
		const offer = this.offer;
		if (!offer) return;
		this.status = 'installing';
		this.received = 0;
		this.total = 0;
		try {
			await offer.downloadAndInstall((event: DownloadEvent) => {
				if (event.event === 'Started') this.total = event.data.contentLength ?? 0;
				else if (event.event === 'Progress') this.received += event.data.chunkLength;
			});
			await this.deps.updater.restart();
		} catch (error) {
			this.failure = errorText(error);
			this.status = 'failed';
		}
	}

	/** Width of the progress bar in percent, or null while the total is unknown. */
	get progress(): number | null {
		return this.total > 0 ? Math.round((this.received / this.total) * 100) : null;
	}
}

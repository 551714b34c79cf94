// The start page's update gate: an offer found at launch is shown before any
// routing; installing downloads with progress, then restarts.
import {
	errorText,
	megabytes,
	type DownloadEvent,
	type UpdateOffer,
	type Updater
} from './updater';

export class UpdateGate {
	offer: UpdateOffer | null = $state(null);
	installing = $state(false);
	received = $state(0);
	total = $state(0);
	error = $state('');

	constructor(private readonly updater: Updater) {}

	/** Answers true when an offer is now shown; false to go on with the routing. */
	async check(): Promise<boolean> {
		try {
			this.offer = await this.updater.check();
		} catch (error) {
			console.warn('Update check failed', error);
			this.offer = null;
		}
		return this.offer !== null;
	}

	forget(): void {
		this.offer = null;
	}

	async install(): Promise<void> {
		const offer = this.offer;
		if (!offer) return;
		this.error = '';
		this.installing = true;
		this.received = 0;
		this.total = 0;
		try {
			await offer.downloadAndInstall((event: DownloadEvent) => {
				if (event.event === 'Started') this.total = event.data.contentLength ?? 0;
				else if (event.event === 'Progress') this.received += event.data.chunkLength;
			});
			await this.updater.restart();
		} catch (error) {
			this.error = errorText(error);
			this.installing = false;
		}
	}

	get receivedMb(): number {
		return megabytes(this.received);
	}
	get totalMb(): number {
		return megabytes(this.total);
	}
}

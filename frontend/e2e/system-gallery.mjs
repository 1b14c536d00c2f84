// Sample elements of the style families of the system, security and application
// screens, built in the running page from the class names those screens use. The
// browser tests read their computed styles; the gallery screenshot shows them all.

// The installed-programs grid: its head, one expanded and selected program, and
// `more` further plain rows.
export function appsGridHtml(more = 1) {
  return `
    <div class="apps-grid">
      <div class="apps-grid-head"><span class="apps-col"><input type="checkbox"></span><span class="apps-col"></span><span class="apps-col apps-col-sortable active">Name ▲</span><span class="apps-col apps-col-sortable">Installed</span><span class="apps-col apps-col-sortable">Last used</span><span class="apps-col apps-col-sortable apps-col-num">Size</span><span class="apps-col apps-col-actions">Action</span></div>
      <div class="apps-row-group open">
        <div class="apps-row selected"><span class="apps-col"><input type="checkbox" checked></span><span class="apps-col"><button class="expand-toggle open"><span class="caret">›</span></button></span><span class="apps-col app-name-cell"><span class="app-icon app-icon-fallback" style="background: linear-gradient(135deg, hsl(210 70% 55%), hsl(250 65% 45%))">V</span><span class="app-name-text"><span class="app-name">Visual Studio Code</span><span class="app-sub">Microsoft Corporation</span></span></span><span class="apps-col">2026-03-02</span><span class="apps-col"><span class="pill pill-muted">today</span></span><span class="apps-col apps-col-num">412 MB</span><span class="apps-col apps-col-actions"><button class="btn btn-danger btn-sm">Uninstall</button></span></div>
        <div class="apps-row-details"><dl><dt>Version</dt><dd>1.96.0</dd><dt>Install location</dt><dd class="mono">C:\\Users\\Ada\\AppData\\Local\\Programs\\Microsoft VS Code</dd><dt>Vendor URL</dt><dd><a href="#">https://code.visualstudio.com</a></dd></dl></div>
      </div>
${PLAIN_APP_ROW.repeat(more)}
    </div>`;
}

const PLAIN_APP_ROW = `
      <div class="apps-row-group">
        <div class="apps-row"><span class="apps-col"><input type="checkbox"></span><span class="apps-col"><button class="expand-toggle"><span class="caret">›</span></button></span><span class="apps-col app-name-cell"><span class="app-icon app-icon-fallback" style="background: linear-gradient(135deg, hsl(20 70% 55%), hsl(60 65% 45%))">7</span><span class="app-name-text"><span class="app-name">7-Zip 24.09</span></span></span><span class="apps-col">2025-11-20</span><span class="apps-col"><span class="pill pill-warn">1.0y ago</span></span><span class="apps-col apps-col-num">5.6 MB</span><span class="apps-col apps-col-actions"><button class="btn btn-danger btn-sm">Uninstall</button></span></div>
      </div>
`;

// One sample per family group, keyed by family.
export const SAMPLES = {
  health: `
    <div class="health-hero health-warn">
      <div class="health-hero-text">
        <h2 class="health-hero-headline">A few things worth a look</h2>
        <div class="health-hero-meta"><span>Last checked 12:04:31</span><span>9 metrics</span></div>
      </div>
      <div class="health-pmh-bar">
        <div class="health-pmh-bar-track">
          <div class="health-pmh-bar-zone-poor"></div>
          <div class="health-pmh-bar-zone-moderate"></div>
          <div class="health-pmh-bar-zone-healthy"></div>
          <div class="health-pmh-bar-marker" style="left: 62%"><span class="health-pmh-bar-marker-label">62</span></div>
        </div>
        <div class="health-pmh-bar-labels"><span>Poor</span><span>Moderate</span><span>Healthy</span></div>
      </div>
      <div class="health-pmh-tier health-pmh-tier-moderate">Your PC is <strong>Moderate</strong></div>
    </div>
    <div class="health-pmh-bar" data-sample="empty-bar">
      <div class="health-pmh-bar-track health-pmh-bar-track-empty">
        <div class="health-pmh-bar-zone-poor"></div>
        <div class="health-pmh-bar-zone-moderate"></div>
        <div class="health-pmh-bar-zone-healthy"></div>
      </div>
    </div>
    <div class="health-buckets">
      <div class="health-bucket health-bucket-counts">
        <span class="health-bucket-icon">📊</span>
        <div class="health-bucket-title">Status</div>
        <div class="health-count-row"><span class="health-count-dot dot-ok"></span><span class="health-count-num">6</span><span class="health-count-label">healthy</span></div>
        <div class="health-count-row"><span class="health-count-dot dot-warn"></span><span class="health-count-num">2</span><span class="health-count-label">warnings</span></div>
        <div class="health-count-row"><span class="health-count-dot dot-bad"></span><span class="health-count-num">1</span><span class="health-count-label">issues</span></div>
      </div>
      <div class="health-bucket health-bucket-privacy">
        <span class="health-bucket-icon">🛡️</span>
        <div class="health-bucket-title">Privacy</div>
        <div class="health-bucket-body"><strong>4</strong> of 12 toggles hardened</div>
        <button class="health-bucket-cta">Open Privacy Center →</button>
      </div>
      <div class="health-bucket health-bucket-resolve">
        <span class="health-bucket-icon">🔧</span>
        <div class="health-bucket-title">Resolve issues</div>
        <div class="health-resolve-summary"><span class="health-resolve-total">5</span><span> issues across 2 areas</span><button class="btn btn-primary btn-sm health-resolve-next">Fix next issue →</button></div>
        <div class="health-resolve-list">
          <button class="health-resolve-row health-resolve-warn"><span class="health-resolve-icon">🚀</span><span class="health-resolve-label">Startup apps to review</span><span class="health-resolve-count">3</span><span class="health-resolve-arrow">→</span></button>
          <button class="health-resolve-row health-resolve-ok"><span class="health-resolve-icon">🔄</span><span class="health-resolve-label">App updates available</span><span class="health-resolve-state">everything is up to date</span><span class="health-resolve-arrow">→</span></button>
          <button class="health-resolve-row health-resolve-muted"><span class="health-resolve-icon">🔌</span><span class="health-resolve-label">Drivers older than 2 years</span><span class="health-resolve-state health-resolve-state-error">couldn't check</span><span class="health-resolve-arrow">→</span></button>
        </div>
      </div>
    </div>
    <div class="health-grid">
      <div class="health-card health-ok"><div class="health-card-head"><span class="health-card-icon">💾</span><span class="health-card-title">System drive</span><span class="health-card-pill">ok</span></div><div class="health-card-value">212 GB free</div><div class="health-card-bar"><div class="health-card-bar-fill" style="width: 38%"></div></div><div class="health-card-detail">C:\\ 38 % used
NTFS</div></div>
      <div class="health-card health-bad has-action" tabindex="0"><div class="health-card-head"><span class="health-card-icon">🔥</span><span class="health-card-title">Defender</span><span class="health-card-pill">bad</span></div><div class="health-card-value">Off</div><div class="health-card-detail">Real-time protection is off</div><div class="health-card-action">Open Security <span class="health-card-action-arrow">→</span></div></div>
      <div class="health-card health-warn"><div class="health-card-head"><span class="health-card-icon">🧠</span><span class="health-card-title">Memory</span><span class="health-card-pill">warn</span></div><div class="health-card-value">81 %</div><div class="health-card-bar"><div class="health-card-bar-fill" style="width: 81%"></div></div></div>
      <div class="health-card health-unknown health-skeleton"><div class="health-card-head"><span class="health-card-icon">🔋</span><span class="health-card-title">Battery</span><span class="health-card-pill">…</span></div><span class="skeleton-line skeleton-value"></span></div>
    </div>`,

  maintenance: `
    <div class="maint-section">
      <div class="maint-section-title">Repair</div>
      <div class="maint-grid">
        <div class="maint-card is-running">
          <div class="maint-card-head"><span class="maint-card-icon">🩺</span>
            <div class="maint-card-titles"><div class="maint-card-name">System File Checker <span class="maint-pills"><span class="pill pill-muted">UAC</span><span class="pill pill-warn">medium risk</span></span></div>
              <div class="maint-card-desc">Scans protected system files and repairs them.</div></div>
            <div class="maint-card-actions"><button class="btn btn-ghost btn-sm">Log</button><button class="btn btn-danger btn-sm">✕ Abort</button></div></div>
          <div class="maint-card-status"><span class="maint-running"><span class="maint-spinner"></span>Running… <span class="maint-last-run-time">42 lines</span></span></div>
        </div>
        <div class="maint-card">
          <div class="maint-card-head"><span class="maint-card-icon">🌐</span>
            <div class="maint-card-titles"><div class="maint-card-name">Flush DNS Cache <span class="maint-pills"><span class="pill pill-safe">low risk</span></span></div>
              <div class="maint-card-desc">Clears the resolver cache.</div></div>
            <div class="maint-card-actions"><button class="btn btn-primary btn-sm">▶ Run</button></div></div>
          <div class="maint-card-status"><span class="maint-last-run"><span class="pill pill-safe">✓ exit 0</span><span class="maint-last-run-time">2h ago</span></span></div>
        </div>
      </div>
    </div>
    <div class="maint-cmd-popover-title">Underlying command</div>
    <code class="maint-cmd-popover-code">ipconfig /flushdns
exit</code>`,

  boot: `
    <div class="boot-offenders">
      <div class="boot-offender"><div class="boot-offender-head"><span class="boot-offender-name">OneDrive</span><span class="boot-offender-total">3.2 s</span></div><div class="boot-offender-meta">Run key · 4 boots</div></div>
      <div class="boot-offender"><div class="boot-offender-head"><span class="boot-offender-name">Teams</span><span class="boot-offender-total">2.1 s</span></div><div class="boot-offender-meta">Startup folder</div></div>
    </div>
    <div class="boot-trend">
      <div class="boot-trend-row"><span class="boot-trend-date">2026-12-14 08:01</span><div class="boot-trend-bar"><div class="boot-trend-main" style="width: 55%"></div><div class="boot-trend-rest" style="width: 20%"></div></div><span class="boot-trend-time">41.2 s</span></div>
      <div class="boot-trend-row"><span class="boot-trend-date">2026-12-15 07:58</span><div class="boot-trend-bar"><div class="boot-trend-main" style="width: 40%"></div><div class="boot-trend-rest" style="width: 15%"></div></div><span class="boot-trend-time">30.5 s</span></div>
    </div>
    <div class="boot-legend"><span><span class="legend-swatch legend-main"></span>Main path</span><span><span class="legend-swatch legend-post"></span>Post boot</span></div>
    <div class="drift-table">
      <div class="drift-row drift-head"><span>Timestamp</span><span>Apps</span><span>Startup</span><span>Services</span><span>Tasks</span><span>Drivers</span><span>Compare</span><span></span></div>
      <div class="drift-row"><span>2026-12-15 07:58</span><span>112</span><span>14</span><span>231</span><span>88</span><span>301</span><span class="drift-compare"><label><input type="radio" name="g-before">before</label><label><input type="radio" name="g-after">after</label></span><span></span></div>
    </div>
    <div class="drift-cols">
      <div class="drift-col"><div class="drift-line added">+ Zoom 6.3</div></div>
      <div class="drift-col"><div class="drift-line removed">− Skype 8.1</div></div>
    </div>`,

  updates: `
    <div class="upd-source-bar">
      <button class="upd-source-pill active">📦 winget <span class="upd-count">7</span></button>
      <button class="upd-source-pill">🥄 Scoop <span class="upd-count">2</span></button>
    </div>
    <div class="upd-stats"><span class="upd-stat-total">9 updates</span><span class="upd-stat-pill bump-major">Major: 2</span><span class="upd-stat-pill bump-minor">Minor: 4</span><span class="upd-stat-pill bump-patch">Patch: 3</span></div>
    <div class="upd-group">
      <div class="upd-group-head">📦 winget · 2</div>
      <div class="updater-list">
        <div class="updater-row"><input type="checkbox"><div class="updater-info"><div class="updater-name">7-Zip</div><div class="updater-id">7zip.7zip <span class="upd-prov-pill">catalog match</span></div></div><div class="updater-versions"><span class="ver-old">23.01</span><span class="ver-arrow">→</span><span class="ver-new">24.09</span><span class="upd-bump-pill bump-major">Major</span></div><span></span><button class="btn btn-primary btn-sm">Update</button></div>
        <div class="updater-row"><input type="checkbox"><div class="updater-info"><div class="updater-name">Git</div><div class="updater-id">Git.Git</div></div><div class="updater-versions"><span class="ver-old">2.46.0</span><span class="ver-arrow">→</span><span class="ver-new">2.46.2</span><span class="upd-bump-pill bump-other">Other</span></div><span></span><button class="btn btn-primary btn-sm">Update</button></div>
      </div>
    </div>
    <div class="drv-list">
      <div class="drv-row"><div class="drv-main"><div class="drv-title">Intel Wi-Fi 6 AX201 <span class="pill pill-warn">older than 2y</span></div><div class="drv-meta">Intel · 2021-03-04 · Net</div><div class="drv-hwid">PCI\\VEN_8086&amp;DEV_A0F0&amp;SUBSYS_00748086</div><div class="drv-kb-pills"><span class="drv-kb-pill">KB5031354</span><span class="drv-kb-pill">KB5032190</span></div></div><button class="btn btn-sm">Vendor support</button></div>
    </div>
    <div class="driver-list">
      <div class="driver-row"><div class="driver-main"><div class="driver-name">nvlddmkm.inf (oem12.inf)</div><div class="driver-meta">NVIDIA • Display • v31.0.15 <span class="pill pill-muted">3.1y</span></div></div><span class="driver-size">812 MB</span><span class="driver-actions"><button class="btn btn-sm">Remove</button><button class="btn btn-danger btn-sm">Force</button></span></div>
    </div>`,

  apps: `
    <div class="uninstaller-toolbar"><input class="search-input" placeholder="Search by name or publisher…"></div>
    <div class="uninstaller-chips">
      <button class="uninstaller-chip active"><span class="uninstaller-chip-icon">🧩</span>Apps<span class="uninstaller-chip-count">148</span></button>
      <button class="uninstaller-chip"><span class="uninstaller-chip-icon">🎮</span>Games<span class="uninstaller-chip-count">6</span></button>
    </div>
    ${appsGridHtml()}
    <div class="bloat-profiles">
      <button class="bloat-profile active"><span class="bloat-profile-name">Light</span><span class="bloat-profile-desc">Obvious extras</span></button>
      <button class="bloat-profile"><span class="bloat-profile-name">Balanced</span><span class="bloat-profile-desc">Most pre-installed apps</span></button>
      <button class="bloat-profile"><span class="bloat-profile-name">Aggressive</span><span class="bloat-profile-desc">Everything removable</span></button>
    </div>
    <div class="bloat-list">
      <div class="bloat-row"><input type="checkbox" checked><div class="bloat-row-main"><div class="bloat-row-name">Xbox Game Bar</div><div class="bloat-row-desc">Microsoft.XboxGamingOverlay</div></div><div class="bloat-row-pills"><span class="pill pill-safe">safe</span></div></div>
      <div class="bloat-row muted-row"><input type="checkbox" disabled><div class="bloat-row-main"><div class="bloat-row-name">Microsoft Store</div><div class="bloat-row-desc">Protected</div></div><div class="bloat-row-pills"><span class="pill pill-muted">kept</span></div></div>
    </div>
    <div class="lang-embed">
      <div class="lang-banner"><span class="lang-banner-icon">🌐</span>Language files that no installed program uses can go.</div>
      <div class="lang-table">
        <div class="lang-row lang-head"><span>Code</span><span>Name</span><span>Status</span><span class="lang-num">Files</span><span class="lang-num">Size</span><span></span></div>
        <div class="lang-row"><span class="lang-code">de-DE</span><span>German (Germany)</span><span><span class="pill pill-muted">Idle</span></span><span class="lang-num">1,204</span><span class="lang-num">88.1 MB</span><span class="lang-actions"><button class="btn btn-danger">Remove</button></span></div>
      </div>
      <div class="lang-footnote">Active and system-default languages are never removed.</div>
    </div>`,

  startup: `
    <div class="startup-toolbar"><input class="search-input" placeholder="Filter…"></div>
    <div class="startup-group">
      <div class="startup-group-head"><span class="startup-group-title">Run key (current user)</span><span class="startup-group-count">2 entries</span></div>
      <div class="startup-row"><span class="startup-icon"><span class="app-icon app-icon-fallback" style="background: linear-gradient(135deg, hsl(200 70% 55%), hsl(240 65% 45%))">O</span></span><div class="startup-main"><div class="startup-name">OneDrive <span class="risk-badge risk-low">low</span></div><div class="startup-detail">HKCU Run</div><div class="startup-meta">Microsoft Corporation</div><div class="startup-cmd">"C:\\Program Files\\Microsoft OneDrive\\OneDrive.exe" /background</div><div class="startup-note">Syncs files on sign-in</div></div><div class="startup-actions"><button class="toggle-switch on"><span class="toggle-knob"></span></button></div></div>
      <div class="startup-row is-disabled"><span class="startup-icon"><span class="app-icon app-icon-fallback" style="background: linear-gradient(135deg, hsl(300 70% 55%), hsl(340 65% 45%))">S</span></span><div class="startup-main"><div class="startup-name">Spotify</div><div class="startup-detail">HKCU Run</div></div><div class="startup-actions"><button class="toggle-switch"><span class="toggle-knob"></span></button></div></div>
    </div>
    <div class="brokenlogin-table">
      <div class="brokenlogin-row brokenlogin-head"><span><input type="checkbox"></span><span></span><span>Name</span><span>Source</span><span>Reason</span><span>Target</span></div>
      <div class="brokenlogin-group open">
        <div class="brokenlogin-row"><span><input type="checkbox"></span><span><button class="expand-toggle open"><span class="caret">›</span></button></span><span>Updater</span><span>Run key</span><span class="brokenlogin-reason">Target file is missing</span><span class="brokenlogin-target">C:\\Old\\upd.exe</span></div>
        <div class="brokenlogin-details"><dl><dt>Command</dt><dd>"C:\\Old\\upd.exe"
--silent</dd><dt>Target</dt><dd><button class="brokenlogin-target-link">C:\\Old\\upd.exe</button></dd></dl></div>
      </div>
    </div>
    <div class="ctx-group-head">All files (2)</div>
    <div class="ctx-group">
      <div class="ctx-row"><div><div class="ctx-name">Open with Code</div><div class="ctx-meta">Microsoft Corporation</div></div><button class="btn">Disable</button></div>
      <div class="ctx-row"><div><div class="ctx-name">Scan with Tool <span class="badge-warn">DISABLED</span></div><div class="ctx-meta">HKCR\\*\\shell\\_scan</div></div><button class="btn btn-primary">Enable</button></div>
    </div>`,

  performance: `
    <div class="perf-page">
      <div class="seg-tabs"><button class="seg-tab active">Active</button><button class="seg-tab">Excluded</button></div>
      <div class="perf-toolbar"><input class="search-input" placeholder="Filter apps…"><button class="btn">Refresh</button></div>
      <div class="perf-table-wrap">
        <table class="perf-table">
          <thead><tr><th class="perf-th-sortable active" tabindex="0" aria-sort="descending">App<span class="perf-th-arrow">▼</span></th><th class="perf-th-sortable" tabindex="0">Impact</th><th></th></tr></thead>
          <tbody>
            <tr><td><div class="perf-app-cell"><span class="app-icon app-icon-fallback" style="background: linear-gradient(135deg, hsl(10 70% 55%), hsl(50 65% 45%))">C</span><div><div class="perf-app-name">Chrome</div><div class="perf-app-path">C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe</div></div></div></td><td><span class="perf-impact perf-impact-high"><span class="perf-impact-dot filled"></span><span class="perf-impact-dot filled"></span><span class="perf-impact-dot filled"></span><span class="perf-impact-label">high</span></span></td><td class="perf-actions"><button class="btn btn-sm">Exclude</button><button class="btn btn-danger btn-sm">End</button></td></tr>
            <tr><td><div class="perf-app-cell"><span class="app-icon app-icon-fallback" style="background: linear-gradient(135deg, hsl(120 70% 55%), hsl(160 65% 45%))">S</span><div><div class="perf-app-name">svchost</div><div class="perf-app-path">C:\\Windows\\System32\\svchost.exe</div></div></div></td><td><span class="perf-impact perf-impact-low"><span class="perf-impact-dot filled"></span><span class="perf-impact-dot"></span><span class="perf-impact-dot"></span><span class="perf-impact-label">low</span></span></td><td class="perf-actions"><span class="perf-system-badge">system</span></td></tr>
          </tbody>
        </table>
      </div>
    </div>`,

  privacy: `
    <div class="ext-list">
      <div class="ext-row">
        <div class="ext-row-header"><div class="ext-row-main"><div class="ext-row-name">uBlock Origin</div><div class="ext-row-desc">An efficient blocker for Chromium and Firefox. Fast and lean, with a long description that wraps onto a second line and is then cut.</div></div><div class="ext-row-pills"><span class="pill pill-default">Chrome</span><span class="pill pill-risky">high</span></div><span class="ext-row-chevron">▾</span></div>
        <div class="ext-row-detail"><div class="ext-detail-block"><div class="ext-detail-label">Permissions (2)</div><div class="ext-perms"><code class="ext-perm">webRequest</code><code class="ext-perm">&lt;all_urls&gt;</code></div></div><div class="ext-row-actions"><button class="btn ghost small">Copy ID</button></div></div>
      </div>
    </div>
    <div class="net-table">
      <div class="net-row net-head"><span>Process</span><span>Proto</span><span>Local</span><span>Remote</span><span>State</span></div>
      <div class="net-row"><span>chrome.exe</span><span>TCP</span><span>:51544</span><span>142.250.1.1</span><span>EST</span></div>
    </div>
    <div class="privacy-list">
      <div class="privacy-row"><div><div class="privacy-row-name">Advertising ID</div><div class="privacy-row-desc">Lets apps show personalised ads.</div></div><div class="privacy-row-pills"><span class="pill pill-risky">high</span><span class="pill pill-safe">hardened</span></div><button class="toggle-switch on" role="switch"><span class="toggle-knob"></span></button></div>
      <div class="privacy-row"><div><div class="privacy-row-name">Tailored experiences</div><div class="privacy-row-desc">Diagnostic data for tips.</div></div><div class="privacy-row-pills"><span class="pill pill-muted">low</span><span class="pill pill-muted">default</span></div><button class="toggle-switch" role="switch"><span class="toggle-knob"></span></button></div>
    </div>
    <div class="tweaks-batch-summary mixed"><div class="tweaks-batch-summary-head"><span><strong>Last batch: </strong>applied 5 • 1 failed</span><button class="btn ghost small">✕</button></div><ul class="tweaks-batch-failures"><li><span class="tweaks-batch-failure-label">Classic context menu</span>: access denied</li></ul></div>
    <div class="tweaks-batch-summary ok" data-sample="ok"><div class="tweaks-batch-summary-head"><span><strong>Last batch: </strong>applied 6 • 0 failed</span></div></div>
    <div class="tweaks-batch-summary fail" data-sample="fail"><div class="tweaks-batch-summary-head"><span><strong>Last batch: </strong>applied 0 • 2 failed</span></div></div>`,

  forensics: `
    <div class="forensics-page">
      <div class="forensics-header"><div><h2 class="forensics-title"><span class="forensics-head-icon">🔬</span>Forensics</h2><div class="forensics-subtitle">What this PC remembers.</div></div><div class="forensics-toolbar"><input class="forensics-filter" placeholder="Filter artifacts…"></div></div>
      <div class="forensics-state forensics-state-error">Failed to load artifacts: denied</div>
      <div class="forensics-grid">
        <div class="forensics-category">
          <div class="forensics-pillar-header"><h3 class="forensics-category-heading">🕘 Execution <span class="forensics-pillar-count">2</span></h3><div class="forensics-pillar-desc">Programs that ran on this PC.</div></div>
          <div class="forensics-cards">
            <div class="forensics-card"><div class="forensics-card-head"><span class="forensics-card-icon">⚙️</span><span class="forensics-card-title">Prefetch</span><span class="forensics-badge forensics-badge-admin">🛡 admin</span></div><div class="forensics-card-desc">Prefetch files show which programs ran and when.</div><div class="forensics-card-meta"><code>prefetch</code></div><button class="btn btn-primary forensics-card-run">Run scan</button></div>
            <div class="forensics-card forensics-card-active"><div class="forensics-card-head"><span class="forensics-card-icon">🔌</span><span class="forensics-card-title">USB history</span></div><button class="forensics-card-close" title="Collapse">✕</button><div class="forensics-card-desc">Hidden while open.</div><div class="forensics-card-meta"><code>usb-history</code></div>
              <div class="forensics-card-results">
                <div class="forensics-stats"><span><strong>2</strong> records</span><span><strong>1</strong> source scanned</span><span><strong>18</strong> ms</span><span class="forensics-badge-warn">truncated</span><button class="btn ghost">↻ Re-scan</button></div>
                <div class="forensics-records"><table class="forensics-table"><thead><tr><th>When</th><th>What</th><th>Where</th><th>Fields</th></tr></thead><tbody>
                  <tr class="forensics-row"><td class="forensics-time">2026-12-15 07:58</td><td class="forensics-primary">SanDisk Ultra</td><td class="forensics-secondary">USBSTOR\\Disk&amp;Ven_SanDisk <span class="forensics-path-actions"><button class="forensics-path-btn">📋</button><button class="forensics-path-btn">📂</button></span></td><td>6 ▾</td></tr>
                  <tr class="forensics-row-expanded"><td colspan="4"><dl class="forensics-fields">
                    <div class="forensics-field"><dt>vendor<span class="forensics-tier forensics-tier-public">public</span></dt><dd>SanDisk</dd></div>
                    <div class="forensics-field"><dt>mount<span class="forensics-tier forensics-tier-path">path</span></dt><dd>E:\\</dd></div>
                    <div class="forensics-field"><dt>mac<span class="forensics-tier forensics-tier-network-identifier">network-identifier</span></dt><dd>00-1A-2B-3C-4D-5E</dd></div>
                    <div class="forensics-field"><dt>serial<span class="forensics-tier forensics-tier-device-identifier">device-identifier</span></dt><dd>4C530001230</dd></div>
                    <div class="forensics-field"><dt>label<span class="forensics-tier forensics-tier-user-text">user-text</span></dt><dd>Holiday photos</dd></div>
                    <div class="forensics-field"><dt>key<span class="forensics-tier forensics-tier-secret-metadata">secret-metadata</span></dt><dd>(32 bytes)</dd></div>
                  </dl></td></tr>
                  <tr class="forensics-row"><td class="forensics-time">2026-12-14 19:12</td><td class="forensics-primary">Kingston DT</td><td class="forensics-secondary">-</td><td>4 ▸</td></tr>
                </tbody></table></div>
                <details class="forensics-warnings"><summary>1 warning</summary><ul><li>One hive could not be read.</li></ul></details>
              </div>
            </div>
          </div>
        </div>
      </div>
      <div class="forensics-notice"><span class="forensics-notice-icon">🔬</span><h2>Forensics</h2><p class="forensics-notice-lead">This pillar surfaces sensitive information about activity on this PC.</p><ul class="forensics-notice-rules"><li><strong>Read-only.</strong> Nothing is changed; values such as <code>serial</code> are shown redacted.</li></ul><button class="btn btn-primary forensics-notice-ack">I understand - open Forensics</button></div>
    </div>`,

  audit: `
    <div class="audit-table">
      <div class="audit-row audit-head"><span>Timestamp</span><span>Action</span><span>Target</span><span>Bytes</span><span>Result</span></div>
      <div class="audit-row"><span>2026-12-15 07:58:01</span><span>delete_file</span><span class="audit-target">C:\\Users\\Ada\\AppData\\Local\\Temp\\a.tmp</span><span>1.2 MB</span><span>ok</span></div>
      <div class="audit-row audit-failed"><span>2026-12-15 07:58:02</span><span>delete_file</span><span class="audit-target">C:\\Windows\\Temp\\locked.log</span><span>-</span><span>failed</span></div>
    </div>
    <div class="recovery-list">
      <div class="recovery-row"><div><div class="recovery-row-name">2026-12-15_075801_HKCU_Run.reg</div><div class="recovery-row-meta">4.1 KB · today</div></div><div class="recovery-row-actions"><button class="btn btn-sm">Restore</button></div></div>
    </div>
    <div class="recovery-callout"><span class="recovery-callout-icon">📸</span><div><div class="recovery-callout-title">Compare or restore from a snapshot</div><div class="recovery-callout-sub">The Drift page lists every snapshot.</div></div><button class="btn btn-primary btn-sm">Open Drift</button></div>`,

  ai: `
    <div class="ai-insights-page">
      <div class="ai-status-row">
        <div class="ai-status-card"><span class="ai-status-icon">🧠</span><div><div class="ai-status-label">Backend</div><div class="ai-status-value">Ollama · 127.0.0.1</div></div></div>
        <div class="ai-status-card"><span class="ai-status-icon">🔒</span><div><div class="ai-status-label">Privacy</div><div class="ai-status-value">100% local</div></div></div>
      </div>
      <div class="ai-preset-grid">
        <button class="ai-preset-card active"><span class="ai-preset-icon">🧹</span><span><div class="ai-preset-label">Explain my last scan</div><div class="ai-preset-hint">What was found and why</div></span></button>
        <button class="ai-preset-card"><span class="ai-preset-icon">🚀</span><span><div class="ai-preset-label">Speed up start-up</div><div class="ai-preset-hint">From your startup list</div></span></button>
        <button class="ai-preset-card" disabled><span class="ai-preset-icon">🛡️</span><span><div class="ai-preset-label">Privacy review</div><div class="ai-preset-hint">Busy…</div></span></button>
      </div>
      <div class="ai-ask-card"><textarea class="ai-textarea" rows="2" placeholder="e.g. Why does my Edge profile have so many cookies?"></textarea><div class="ai-ask-footer"><span class="ai-ask-meta">Tip: drop in error messages.</span><button class="btn btn-primary btn-sm">Ask</button></div></div>
      <textarea class="ai-textarea" data-sample="plain" rows="1"></textarea>
      <div class="ai-answer-card"><div class="markdown"><p>Your temp folder holds <strong>2.1 GB</strong>; most of it is safe to remove.</p></div></div>
    </div>`,

  settings: `
    <div class="settings-page">
      <div class="settings-card">
        <div class="settings-card-head"><span class="settings-card-icon">🎨</span><div><h3 class="settings-card-title">Appearance</h3><div class="settings-card-desc">Theme, accent and icons.</div></div></div>
        <div class="settings-card-body">
          <div class="form-row toggle-row"><div><div class="setting-label">Theme</div><div class="setting-help">Follows <code>auto</code> by default.</div></div><div class="seg"><button class="seg-btn active">Dark</button><button class="seg-btn">Light</button></div></div>
          <div class="form-row toggle-row"><div><div class="setting-label">Confirm before clean</div><div class="setting-help">Smart Scan asks first.</div></div><button class="toggle-switch on"><span class="toggle-knob"></span></button></div>
          <div class="setting-actions"><button class="btn btn-sm">Export</button><button class="btn btn-sm">Import</button></div>
        </div>
      </div>
      <div class="settings-status">Ollama reachable at <code>127.0.0.1:11434</code></div>
      <div class="ignore-paths">
        <div class="ignore-paths-entry"><input class="text-input" placeholder="C:\\Path\\to\\ignore"><button class="btn btn-sm">Add</button></div>
        <div class="ignore-paths-list"><div class="ignore-paths-item"><span class="ignore-paths-icon">📁</span><span class="ignore-paths-path">D:\\Projects\\build-cache</span><button class="btn btn-ghost btn-sm">✕</button></div><div class="ignore-paths-item"><span class="ignore-paths-icon">📁</span><span class="ignore-paths-path">C:\\Games</span><button class="btn btn-ghost btn-sm">✕</button></div></div>
        <div class="ignore-paths-empty">No paths ignored.</div>
      </div>
      <div class="settings-card"><div class="settings-about"><span class="settings-about-mark">C</span><div><div class="settings-about-name">Corvantix</div><div class="settings-about-meta">Version 0.5.1</div></div><div class="settings-about-stats"><span><strong>38</strong> modules</span><span><strong>125</strong> commands</span></div></div></div>
    </div>`,
};

// The maintenance log viewer: the confirmation backdrop and dialog as a sheet.
export const LOG_SHEET = `
  <div class="confirm-backdrop maint-log-backdrop" style="z-index: 6000">
    <div class="confirm-modal maint-log-modal">
      <div class="maint-log-head"><span class="maint-log-icon">🩺</span>
        <div><div class="maint-log-name">System File Checker</div><div class="maint-log-sub">42 lines</div></div>
        <div class="maint-log-actions"><button class="btn btn-sm">Clear</button><button class="btn btn-sm">Close</button></div></div>
      <div class="maint-log-body"><div class="log-pane">
        <div class="log-pane-toolbar"><span class="log-pane-meta">42 lines</span></div>
        <div class="log-pane-body"><div class="log-pane-line stream-stdout">Beginning system scan.</div></div>
      </div></div>
    </div>
  </div>`;

// An ordinary confirmation dialog.
export const CONFIRMATION = `
  <div class="confirm-backdrop" style="z-index: 6000">
    <div class="confirm-modal"><div class="confirm-title">Remove?</div></div>
  </div>`;

// The order of the families in the gallery, with the number of its two columns each
// spans: the wide tables take both.
const ORDER = [
  ["health", 1],
  ["forensics", 1],
  ["apps", 2],
  ["maintenance", 1],
  ["updates", 1],
  ["boot", 2],
  ["startup", 2],
  ["performance", 1],
  ["privacy", 1],
  ["audit", 2],
  ["ai", 1],
  ["settings", 1],
];

/**
 * Mounts `html` over the shell in a layer of its own (the page's own frame paints
 * beneath it) and answers when its fonts are ready. By default the layer is fixed
 * to the window and scrolls; `style` adds to or overrides its inline style.
 */
export async function mount(page, html, style = "") {
  await page.evaluate(
    ([content, extra]) => {
      document.getElementById("u2-gallery")?.remove();
      const layer = document.createElement("div");
      layer.id = "u2-gallery";
      // The page's content policy refuses style attributes in parsed markup; set through
      // the style object, the samples' own styles apply.
      layer.style.cssText =
        "position: fixed; inset: 0; z-index: 5000; overflow: auto; padding: 20px; " +
        "background: var(--bg-0); color: var(--text-1); font-size: 13px; " +
        extra;
      layer.innerHTML = content.replaceAll(' style="', ' data-style="');
      for (const el of layer.querySelectorAll("[data-style]")) el.style.cssText = el.dataset.style;
      document.body.append(layer);
      return document.fonts.ready;
    },
    [html, style],
  );
}

/**
 * The gallery of every family in the order of ORDER: in one column (each sample as
 * wide as the layer) or in two.
 */
export function galleryHtml(columns = 2) {
  const cells = ORDER.map(
    ([family, span]) =>
      `<section data-family="${family}" style="grid-column: span ${Math.min(span, columns)}; ` +
      `min-width: 0; display: flex; flex-direction: column; gap: 10px;">${SAMPLES[family]}</section>`,
  ).join("");
  return (
    `<div style="display: grid; grid-template-columns: repeat(${columns}, minmax(0, 1fr)); ` +
    `gap: 28px 24px; align-items: start;">${cells}</div>`
  );
}

/** The layer's style that gives it the content column of a 1280 px window. */
export const CONTENT_COLUMN = "left: 248px; padding: 28px 36px;";

/** The layer's style for a picture of the whole gallery: in the page's flow, full height. */
export const WHOLE_PAGE = "position: absolute; inset: 0 0 auto 0; overflow: visible;";

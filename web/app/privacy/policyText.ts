// Text of the privacy policy, one list of sections per language.

export interface PolicySection {
  heading: string;
  paragraphs: string[];
}

export function vietnameseSections(contactEmail: string): PolicySection[] {
  return [
    {
      heading: '1. Phạm vi áp dụng',
      paragraphs: [
        'Chính sách này áp dụng cho ứng dụng Pavix Music trên máy tính, trên web và trên các nền tảng phân phối liên quan.',
        'Khi sử dụng ứng dụng, đăng nhập, lưu playlist, nhập liên kết hoặc cung cấp dữ liệu cho chúng tôi, bạn đồng ý với chính sách này.',
      ],
    },
    {
      heading: '2. Dữ liệu chúng tôi có thể thu thập',
      paragraphs: [
        'Thông tin tài khoản: địa chỉ email, tên hiển thị, mã định danh người dùng và trạng thái xác thực.',
        'Dữ liệu sử dụng: playlist, lịch sử phát, tuỳ chọn giao diện, cài đặt ngôn ngữ, dữ liệu bộ nhớ đệm, thông tin thiết bị và nhật ký kỹ thuật.',
        'Dữ liệu do bạn thêm vào: liên kết, metadata, tên bài hát và nguồn nội dung.',
      ],
    },
    {
      heading: '3. Mục đích sử dụng dữ liệu',
      paragraphs: [
        'Chúng tôi dùng dữ liệu để cung cấp chức năng phát nhạc, quản lý playlist, đồng bộ tài khoản, ghi nhớ tiến trình phát và cải thiện trải nghiệm nghe.',
        'Dữ liệu cũng được dùng để bảo vệ dịch vụ, chẩn đoán sự cố, ngăn chặn lạm dụng và đáp ứng yêu cầu pháp lý hoặc yêu cầu của các kho ứng dụng.',
      ],
    },
    {
      heading: '4. Dịch vụ bên thứ ba',
      paragraphs: [
        'Ứng dụng có thể sử dụng các dịch vụ như Firebase, nhà cung cấp lưu trữ, công cụ phân tích hoặc nhà cung cấp nội dung.',
        'Các dịch vụ này chỉ xử lý dữ liệu trong phạm vi cần thiết để cung cấp dịch vụ của họ.',
      ],
    },
    {
      heading: '5. Bản quyền nội dung và quyền gỡ bỏ',
      paragraphs: [
        'Người dùng tự chịu trách nhiệm về tính hợp pháp và giấy phép của nội dung, liên kết và dữ liệu mà họ thêm vào ứng dụng.',
        'Mọi nội dung phải tôn trọng bản quyền, giấy phép, điều khoản của nền tảng nguồn và pháp luật hiện hành.',
        'Chúng tôi có quyền gỡ bỏ, ẩn, vô hiệu hoá, chặn hoặc xoá nội dung bị nghi ngờ vi phạm mà không cần thông báo trước.',
        'Việc này cũng có thể được thực hiện theo yêu cầu của chủ sở hữu quyền, cơ quan có thẩm quyền, nhà cung cấp hạ tầng hoặc các kho ứng dụng.',
      ],
    },
    {
      heading: '6. Lưu trữ và bảo mật',
      paragraphs: [
        'Dữ liệu có thể được lưu trên thiết bị của bạn hoặc trên hạ tầng của dịch vụ.',
        'Chúng tôi áp dụng các biện pháp hợp lý để bảo vệ dữ liệu, nhưng không hệ thống nào an toàn tuyệt đối.',
      ],
    },
    {
      heading: '7. Liên hệ',
      paragraphs: [
        `Mọi câu hỏi về quyền riêng tư, bản quyền hoặc yêu cầu gỡ bỏ nội dung, vui lòng gửi email tới ${contactEmail}.`,
      ],
    },
  ];
}

export function englishSections(contactEmail: string): PolicySection[] {
  return [
    {
      heading: '1. Scope',
      paragraphs: [
        'This policy applies to the Pavix Music app on desktop, on the web and on related distribution platforms.',
        'By using the app, signing in, saving playlists, importing links or providing data to us, you accept this policy.',
      ],
    },
    {
      heading: '2. Data We May Collect',
      paragraphs: [
        'Account information: e-mail address, display name, user identifier and authentication status.',
        'Usage data: playlists, playback history, interface preferences, language settings, cached data, device information and technical logs.',
        'Data you add: links, metadata, track titles and content sources.',
      ],
    },
    {
      heading: '3. How We Use Data',
      paragraphs: [
        'We use data to provide playback, manage playlists, sync your account, remember playback progress and improve listening.',
        'We also use it to protect the service, diagnose problems, prevent abuse and meet legal or app store requirements.',
      ],
    },
    {
      heading: '4. Third-Party Services',
      paragraphs: [
        'The app may use services such as Firebase, storage providers, analytics tools or content providers.',
        'These services process data only as needed to provide their service.',
      ],
    },
    {
      heading: '5. Copyright Compliance and Takedown Rights',
      paragraphs: [
        'Users are responsible for the lawfulness and licensing of the content, links and data they add to the app.',
        'All content must respect copyright, licences, the terms of the source platforms and applicable law.',
        'We may remove, hide, disable, block or delete content suspected of infringing without prior notice.',
        'We may also do so at the request of rights holders, authorities, infrastructure providers or app stores.',
      ],
    },
    {
      heading: '6. Storage and Security',
      paragraphs: [
        'Data may be stored on your device or on the infrastructure of the service.',
        'We take reasonable measures to protect it, but no system is absolutely secure.',
      ],
    },
    {
      heading: '7. Contact',
      paragraphs: [`For privacy, copyright and takedown questions, please e-mail ${contactEmail}.`],
    },
  ];
}
